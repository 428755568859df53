// Small groups that only forward to their module. The clipboard functions
// must not depend on `this`: the loader hands them to the player page as
// `navigator.clipboard.readText` and `writeText`.

const appGroup = frozenGroup({
  getBridgeVersion: () => invokeModule('App', { cmd: 'getBridgeVersion' }),
  getName: () => invokeModule('App', { cmd: 'getAppName' }),
  getVersion: () => invokeModule('App', { cmd: 'getAppVersion' }),
  hide: () => invokeModule('App', { cmd: 'hide' }),
  show: () => invokeModule('App', { cmd: 'show' }),
});

const clipboardGroup = frozenGroup({
  readText: () => invokeModule('Clipboard', { cmd: 'readText', data: null }),
  writeText: (text) => invokeModule('Clipboard', { cmd: 'writeText', data: text }),
});

const processGroup = frozenGroup({
  exit: (exitCode = 0) => invokeModule('Process', { cmd: 'exit', exitCode }),
  relaunch: () => invokeModule('Process', { cmd: 'relaunch' }),
});
