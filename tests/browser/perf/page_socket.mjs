// For the measurements' scripts that run in the page before the application: every handler the
// application sets as a WebSocket's onmessage is wrapped by `wrap` first. The function runs in the
// page (its source is handed to the page), so it uses nothing outside itself.
export function wrapSocketMessages(wrap) {
  const onmessage = Object.getOwnPropertyDescriptor(WebSocket.prototype, 'onmessage');
  Object.defineProperty(WebSocket.prototype, 'onmessage', {
    configurable: true,
    get() {
      return onmessage.get.call(this);
    },
    set(fn) {
      onmessage.set.call(this, typeof fn === 'function' ? wrap(fn) : fn);
    },
  });
}
