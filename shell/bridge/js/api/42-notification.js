// The notification group goes through the page's `Notification`, which the
// bootstrap replaces after this object is built, so it is looked up per call.

const notificationGroup = frozenGroup({
  isPermissionGranted: async () => {
    const permission = window.Notification.permission;
    if (permission !== 'default') return permission === 'granted';
    return invokeModule('Notification', { cmd: 'isNotificationPermissionGranted' });
  },
  requestPermission: async () => window.Notification.requestPermission(),
  sendNotification: (options) => {
    if (typeof options === 'string') {
      new window.Notification(options);
    } else {
      new window.Notification(options.title, { ...options });
    }
  },
});
