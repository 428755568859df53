// Groups of modules this shell does not serve. Each function still sends its
// module message, so the page gets the shell's own refusal for the module.

const cliGroup = frozenGroup({
  getMatches: () => invokeModule('Cli', { cmd: 'cliMatches' }),
});

// Dialog options may be given as just the title.
function dialogOptions(options) {
  return typeof options === 'string' ? { title: options } : options || {};
}

function twoButtonDialog(cmd, defaultLabels) {
  return (message, options) => {
    const { title, type, okLabel, cancelLabel } = dialogOptions(options);
    return invokeModule('Dialog', {
      cmd,
      message,
      title,
      type,
      buttonLabels: [
        okLabel === undefined ? defaultLabels[0] : okLabel,
        cancelLabel === undefined ? defaultLabels[1] : cancelLabel,
      ],
    });
  };
}

const dialogGroup = frozenGroup({
  ask: twoButtonDialog('askDialog', ['Yes', 'No']),
  confirm: twoButtonDialog('confirmDialog', ['Ok', 'Cancel']),
  message: (message, options) => {
    const { title, type, okLabel } = dialogOptions(options);
    return invokeModule('Dialog', {
      cmd: 'messageDialog',
      message,
      title,
      type,
      buttonLabel: okLabel,
    });
  },
  open: (options = {}) => invokeModule('Dialog', { cmd: 'openDialog', options }),
  save: (options = {}) => invokeModule('Dialog', { cmd: 'saveDialog', options }),
});

function registerShortcutHandler(cmd, shortcutField, shortcut, handler) {
  const handlerId = registerCallback(handler);
  return invokeModuleWithCallback(handlerId, 'GlobalShortcut', {
    cmd,
    [shortcutField]: shortcut,
    handler: handlerId,
  });
}

const globalShortcutGroup = frozenGroup({
  isRegistered: (shortcut) => invokeModule('GlobalShortcut', { cmd: 'isRegistered', shortcut }),
  register: (shortcut, handler) =>
    registerShortcutHandler('register', 'shortcut', shortcut, handler),
  registerAll: (shortcuts, handler) =>
    registerShortcutHandler('registerAll', 'shortcuts', shortcuts, handler),
  unregister: (shortcut) => invokeModule('GlobalShortcut', { cmd: 'unregister', shortcut }),
  unregisterAll: () => invokeModule('GlobalShortcut', { cmd: 'unregisterAll' }),
});
