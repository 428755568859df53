// The window group: the WebviewWindow class, the window lookups and the
// monitor queries. The label list comes from `__BRIDGE_METADATA__`, which the
// shell keeps current as windows come and go, so it is read at each call.

function knownWindowLabels() {
  const metadata = window.__BRIDGE_METADATA__;
  return metadata ? metadata.__windows.map((entry) => entry.label) : [];
}

function existingWindow(label) {
  return new WebviewWindow(label, { skip: true });
}

class WebviewWindow extends WindowManager {
  // Creates the window unless `options.skip` is true; the outcome is reported
  // to this handle's "bridge://created" or "bridge://error" listeners.
  constructor(label, options = {}) {
    super(label);
    if (options && options.skip) return;
    invokeModule('Window', { cmd: 'createWebview', data: { options: { label, ...options } } }).then(
      () => emitToHandle(this, 'bridge://created'),
      (reason) => emitToHandle(this, 'bridge://error', reason)
    );
  }

  static getByLabel(label) {
    return knownWindowLabels().includes(label) ? existingWindow(label) : null;
  }

  static async getFocusedWindow() {
    for (const label of knownWindowLabels()) {
      if (await manageWindow(label, 'isFocused')) return existingWindow(label);
    }
    return null;
  }
}

function getCurrent() {
  return existingWindow(window.__BRIDGE_METADATA__.__currentWindow.label);
}

function getAll() {
  return knownWindowLabels().map(existingWindow);
}

function makeAppWindow() {
  if (!('__BRIDGE_METADATA__' in window)) {
    console.warn(
      '[BRIDGE] window.__BRIDGE_METADATA__ is missing, so `appWindow` refers to the window ' +
        'labelled "main". This is expected only when the page runs outside the desktop client.'
    );
    return existingWindow('main');
  }
  return getCurrent();
}

const windowGroup = frozenGroup({
  WebviewWindow,
  WindowManager,
  CloseRequestedEvent,
  getCurrent,
  getAll,
  appWindow: makeAppWindow(),
  LogicalSize,
  PhysicalSize,
  LogicalPosition,
  PhysicalPosition,
  UserAttentionType,
  currentMonitor: async () => monitorFrom(await manageWindow(undefined, 'currentMonitor')),
  primaryMonitor: async () => monitorFrom(await manageWindow(undefined, 'primaryMonitor')),
  availableMonitors: async () =>
    (await manageWindow(undefined, 'availableMonitors')).map(monitorFrom),
});
