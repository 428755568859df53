// Window handles: every window management command, and event listeners scoped
// to the handle's window.

// Sends a manage command to the window labelled `label`; without a label the
// shell acts on the window of the calling page.
function manageWindow(label, type, payload) {
  const cmd = payload === undefined ? { type } : { type, payload };
  return invokeModule('Window', { cmd: 'manage', data: { label, cmd } });
}

// The creation notices of a WebviewWindow never reach the shell: each handle
// keeps their listeners in a table of its own.
const handleOnlyEvents = ['bridge://created', 'bridge://error'];
const handleListenerTables = new WeakMap();

function handleListeners(handle, eventName) {
  let table = handleListenerTables.get(handle);
  if (table === undefined) {
    table = Object.create(null);
    handleListenerTables.set(handle, table);
  }
  if (table[eventName] === undefined) table[eventName] = [];
  return table[eventName];
}

function removeHandleListener(handle, eventName, handler) {
  const listeners = handleListeners(handle, eventName);
  const index = listeners.indexOf(handler);
  if (index !== -1) listeners.splice(index, 1);
}

function emitToHandle(handle, eventName, payload) {
  for (const handler of handleListeners(handle, eventName).slice()) {
    handler({ event: eventName, id: -1, windowLabel: handle.label, payload });
  }
}

function withPayload(eventData, payload) {
  return { ...eventData, payload };
}

class WindowManager {
  constructor(label) {
    this.label = label;
  }

  async listen(eventName, handler) {
    if (!handleOnlyEvents.includes(eventName)) {
      return listenToEvent(eventName, this.label, handler);
    }
    handleListeners(this, eventName).push(handler);
    return async () => removeHandleListener(this, eventName, handler);
  }

  async once(eventName, handler) {
    if (!handleOnlyEvents.includes(eventName)) {
      return listenToEventOnce(eventName, this.label, handler);
    }
    const onceHandler = (eventData) => {
      removeHandleListener(this, eventName, onceHandler);
      return handler(eventData);
    };
    return this.listen(eventName, onceHandler);
  }

  async emit(eventName, payload) {
    if (handleOnlyEvents.includes(eventName)) {
      emitToHandle(this, eventName, payload);
      return;
    }
    await emitEvent(eventName, this.label, payload);
  }

  async innerPosition() {
    return physicalPositionFrom(await manageWindow(this.label, 'innerPosition'));
  }

  async outerPosition() {
    return physicalPositionFrom(await manageWindow(this.label, 'outerPosition'));
  }

  async innerSize() {
    return physicalSizeFrom(await manageWindow(this.label, 'innerSize'));
  }

  async outerSize() {
    return physicalSizeFrom(await manageWindow(this.label, 'outerSize'));
  }

  async requestUserAttention(requestType) {
    let payload = null;
    if (requestType !== undefined && requestType !== null) {
      payload = {
        type: requestType === UserAttentionType.Critical ? 'Critical' : 'Informational',
      };
    }
    return manageWindow(this.label, 'requestUserAttention', payload);
  }

  async setSize(size) {
    return manageWindow(this.label, 'setSize', sizePayload(size));
  }

  async setMinSize(size) {
    return manageWindow(this.label, 'setMinSize', size == null ? null : sizePayload(size));
  }

  async setMaxSize(size) {
    return manageWindow(this.label, 'setMaxSize', size == null ? null : sizePayload(size));
  }

  async setPosition(position) {
    return manageWindow(this.label, 'setPosition', positionPayload(position));
  }

  async setCursorPosition(position) {
    return manageWindow(this.label, 'setCursorPosition', positionPayload(position));
  }

  // The shell takes raw RGBA pixels ({rgba, width, height}); a path or encoded
  // image bytes are passed on as given, and the shell refuses them.
  async setIcon(icon) {
    let value;
    if (typeof icon === 'string') {
      value = icon;
    } else if (icon && typeof icon === 'object' && 'rgba' in icon) {
      value = { rgba: toPlainArray(icon.rgba), width: icon.width, height: icon.height };
    } else {
      value = toPlainArray(icon);
    }
    return manageWindow(this.label, 'setIcon', { icon: value });
  }

  // Unless the handler prevents it, the window is closed once the handler is
  // done, also when it fails: a broken handler must not make the window
  // impossible to close.
  async onCloseRequested(handler) {
    return this.listen(BridgeEvent.WINDOW_CLOSE_REQUESTED, async (eventData) => {
      const request = new CloseRequestedEvent(eventData);
      try {
        await handler(request);
      } finally {
        if (!request.isPreventDefault()) await this.close();
      }
    });
  }

  async onResized(handler) {
    return this.listen(BridgeEvent.WINDOW_RESIZED, (eventData) =>
      handler(withPayload(eventData, physicalSizeFrom(eventData.payload)))
    );
  }

  async onMoved(handler) {
    return this.listen(BridgeEvent.WINDOW_MOVED, (eventData) =>
      handler(withPayload(eventData, physicalPositionFrom(eventData.payload)))
    );
  }

  async onFocusChanged(handler) {
    return listenToEach((eventName, handler) => this.listen(eventName, handler), [
      [BridgeEvent.WINDOW_FOCUS, (eventData) => handler(withPayload(eventData, true))],
      [BridgeEvent.WINDOW_BLUR, (eventData) => handler(withPayload(eventData, false))],
    ]);
  }

  async onScaleChanged(handler) {
    return this.listen(BridgeEvent.WINDOW_SCALE_FACTOR_CHANGED, (eventData) =>
      handler(
        withPayload(eventData, {
          scaleFactor: eventData.payload.scaleFactor,
          size: physicalSizeFrom(eventData.payload.size),
        })
      )
    );
  }

  async onMenuClicked(handler) {
    return this.listen(BridgeEvent.MENU, handler);
  }

  async onFileDropEvent(handler) {
    return listenToEach((eventName, handler) => this.listen(eventName, handler), [
      [
        BridgeEvent.WINDOW_FILE_DROP,
        (eventData) => handler(withPayload(eventData, { type: 'drop', paths: eventData.payload })),
      ],
      [
        BridgeEvent.WINDOW_FILE_DROP_HOVER,
        (eventData) => handler(withPayload(eventData, { type: 'hover', paths: eventData.payload })),
      ],
      [
        BridgeEvent.WINDOW_FILE_DROP_CANCELLED,
        (eventData) => handler(withPayload(eventData, { type: 'cancel' })),
      ],
    ]);
  }

  async onThemeChanged(handler) {
    return this.listen(BridgeEvent.WINDOW_THEME_CHANGED, handler);
  }
}

// Commands whose page function only forwards: without an argument, or with
// the one argument as the payload. The answer comes back unchanged.
const forwardedWindowCommands = {
  withoutPayload: [
    'scaleFactor', 'isFullscreen', 'isMinimized', 'isMaximized', 'isFocused', 'isDecorated',
    'isResizable', 'isMaximizable', 'isMinimizable', 'isClosable', 'isVisible', 'title', 'theme',
    'center', 'maximize', 'unmaximize', 'toggleMaximize', 'minimize', 'unminimize', 'show',
    'hide', 'close', 'setFocus', 'startDragging',
  ],
  withPayload: [
    'setResizable', 'setMaximizable', 'setMinimizable', 'setClosable', 'setTitle',
    'setDecorations', 'setAlwaysOnTop', 'setFullscreen', 'setSkipTaskbar',
    'setContentProtected', 'setCursorGrab', 'setCursorVisible', 'setCursorIcon',
    'setIgnoreCursorEvents',
  ],
};

for (const type of forwardedWindowCommands.withoutPayload) {
  Object.defineProperty(WindowManager.prototype, type, {
    value: async function () {
      return manageWindow(this.label, type);
    },
    writable: true,
    configurable: true,
  });
}

for (const type of forwardedWindowCommands.withPayload) {
  Object.defineProperty(WindowManager.prototype, type, {
    value: async function (value) {
      return manageWindow(this.label, type, value);
    },
    writable: true,
    configurable: true,
  });
}
