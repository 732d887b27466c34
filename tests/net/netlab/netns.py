"""Network namespaces: creating and deleting them with iproute2, and running Python code inside one.

setns(2) moves only the calling thread, so a NamespaceThread is a worker thread that enters its
namespace once and keeps it: every socket it opens lives there, while the lab's own thread stays in
the root namespace. Each NamespaceThread is thread-safe to call; its work runs on its own thread."""

import concurrent.futures
import ctypes
import os
import subprocess

_CLONE_NEWNET = 0x40000000
_libc = ctypes.CDLL(None, use_errno=True)


def ip(*args):
    """Runs one iproute2 command; a failure raises with its own message."""
    done = subprocess.run(["ip", *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"ip {' '.join(args)}: {done.stderr.strip()}")
    return done.stdout


def enter_netns(name):
    fd = os.open(f"/run/netns/{name}", os.O_RDONLY | os.O_CLOEXEC)
    try:
        if _libc.setns(fd, _CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), f"setns into {name}")
    finally:
        os.close(fd)


class NamespaceThread:
    """A single worker thread inside one namespace; thread-safe."""

    def __init__(self, netns):
        self.netns = netns
        self._pool = concurrent.futures.ThreadPoolExecutor(
            max_workers=1, thread_name_prefix=f"netns-{netns}", initializer=enter_netns, initargs=(netns,))

    def call(self, fn, *args, **kwargs):
        return self._pool.submit(fn, *args, **kwargs).result()

    def submit(self, fn, *args, **kwargs):
        return self._pool.submit(fn, *args, **kwargs)

    def close(self):
        self._pool.shutdown(wait=True, cancel_futures=True)


def write_sysctl(thread, key, value):
    """Sets a per-namespace sysctl: /proc/sys/net answers for the namespace of the opening thread."""
    def write():
        with open("/proc/sys/" + key.replace(".", "/"), "w") as f:
            f.write(str(value))
    thread.call(write)
