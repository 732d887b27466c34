// The desktop window's command bridge, injected into the top frame before any page script runs.
// It gives the page one object, window.__VLZ_IPC__, whose invoke(command, args) posts the call to
// the program and returns a promise of the command's JSON value that rejects with its error text.
// Everything it uses is taken here, so page scripts cannot change how calls travel.
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.vlzIpc;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var hasOwn = Object.prototype.hasOwnProperty;

  function invoke(command, args) {
    var message;
    try {
      message = stringify({ cmd: String(command), args: args === undefined || args === null ? {} : args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post(message).then(function (text) {
      var reply = parse(text);
      if (hasOwn.call(reply, 'error')) throw reply.error;
      return reply.ok;
    });
  }

  Object.defineProperty(window, '__VLZ_IPC__', {
    value: Object.freeze({ invoke: invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
