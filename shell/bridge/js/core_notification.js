// Web notifications go through the shell. The permission can only change by
// the shell's answers, never by page code assigning it.
(function () {
  'use strict';

  // Absent in subframes, which get no bridge.
  if (typeof window.__BRIDGE_INVOKE__ !== 'function') return;

  let permission = 'default';

  function send(message) {
    return window.__BRIDGE_INVOKE__('bridge', { __bridgeModule: 'Notification', message: message });
  }

  const Notification = function Notification(title, options) {
    const settings = options || {};
    settings.title = title;
    Object.freeze(settings);
    send({ cmd: 'notification', options: settings });
  };

  Notification.requestPermission = function requestPermission() {
    return send({ cmd: 'requestNotificationPermission' }).then(function (answer) {
      permission = answer;
      return answer;
    });
  };

  Object.defineProperty(Notification, 'permission', {
    enumerable: true,
    get: function () {
      return permission;
    },
    set: function () {
      throw new Error('Readonly property');
    },
  });

  window.Notification = Notification;

  send({ cmd: 'isNotificationPermissionGranted' }).then(
    function (granted) {
      if (granted === null) permission = 'default';
      else permission = granted ? 'granted' : 'denied';
    },
    function () {
      // No answer: the permission stays undecided.
    }
  );
})();
