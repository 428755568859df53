// The one way page code reaches the shell: a message object becomes one JSON
// text on the host channel. Maps are sent as plain objects, since
// JSON.stringify would otherwise turn them into empty objects.
(function () {
  'use strict';

  function replacer(_key, value) {
    return value instanceof Map ? Object.fromEntries(value.entries()) : value;
  }

  Object.defineProperty(window, '__BRIDGE_POST_MESSAGE__', {
    value: function (message) {
      window.ipc.postMessage(JSON.stringify(message, replacer));
    },
  });
})();
