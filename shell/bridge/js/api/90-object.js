// Assembles the API object, members in their documented order. The bootstrap
// adds `convertFileSrc` and `transformCallback` to it right after this runs.

const bridgeApi = {};

const bridgeGroup = frozenGroup({
  // Provided by the bootstrap's core section, which runs after this object is
  // built, hence the lookup at call time.
  convertFileSrc: (filePath, protocol = 'asset') => bridgeApi.convertFileSrc(filePath, protocol),
  invoke,
  transformCallback: registerCallback,
});

Object.assign(bridgeApi, {
  app: appGroup,
  cli: cliGroup,
  clipboard: clipboardGroup,
  dialog: dialogGroup,
  event: eventGroup,
  fs: fsGroup,
  globalShortcut: globalShortcutGroup,
  http: httpGroup,
  invoke,
  notification: notificationGroup,
  os: osGroup,
  path: pathGroup,
  process: processGroup,
  shell: shellGroup,
  bridge: bridgeGroup,
  updater: updaterGroup,
  window: windowGroup,
});

window.__BRIDGE__ = bridgeApi;
