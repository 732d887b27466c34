#pragma once
// Prepares the process before anything of the program runs. Main thread, once, first thing.
namespace vlz::app {

// Ignores SIGPIPE, so a write to a closed socket reports an error instead of ending the process;
// puts /dev/null in place of each closed standard descriptor (0, 1, 2), so the first file or
// socket the program opens never becomes its standard output by accident; and raises the soft
// limit on open descriptors to the hard one, so that many LAN clients at once do not leave the
// web server, discovery and the log without descriptors (a limit the system refuses to raise
// stays as it was).
void prepare_process();

}  // namespace vlz::app
