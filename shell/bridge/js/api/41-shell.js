// The shell group: opening links with the system's handler, and the classes
// for running programs (which the shell refuses to do).

class EventEmitter {
  constructor() {
    this.eventListeners = Object.create(null);
  }

  on(eventName, listener) {
    if (this.eventListeners[eventName] === undefined) this.eventListeners[eventName] = [];
    this.eventListeners[eventName].push(listener);
    return this;
  }

  once(eventName, listener) {
    const onceListener = (...args) => {
      this.off(eventName, onceListener);
      listener(...args);
    };
    return this.on(eventName, onceListener);
  }

  off(eventName, listener) {
    const listeners = this.eventListeners[eventName];
    if (listeners !== undefined) {
      this.eventListeners[eventName] = listeners.filter((each) => each !== listener);
    }
    return this;
  }

  removeAllListeners(eventName) {
    if (eventName === undefined) {
      this.eventListeners = Object.create(null);
    } else {
      delete this.eventListeners[eventName];
    }
    return this;
  }

  emit(eventName, ...args) {
    const listeners = this.eventListeners[eventName];
    if (listeners === undefined || listeners.length === 0) return false;
    for (const listener of listeners.slice()) listener(...args);
    return true;
  }
}

class Child {
  constructor(pid) {
    this.pid = pid;
  }

  async write(data) {
    const buffer = typeof data === 'string' ? data : toPlainArray(data);
    return invokeModule('Shell', { cmd: 'stdinWrite', pid: this.pid, buffer });
  }

  async kill() {
    return invokeModule('Shell', { cmd: 'killChild', pid: this.pid });
  }
}

// A program to run. `spawn` reports output through `stdout` and `stderr`
// ("data") and the command's own "error" and "close" events; `execute`
// resolves once the program has ended.
class Command extends EventEmitter {
  constructor(program, args = [], options) {
    super();
    this.program = program;
    this.args = typeof args === 'string' ? [args] : args;
    this.options = { ...options };
    this.stdout = new EventEmitter();
    this.stderr = new EventEmitter();
  }

  static sidecar(program, args = [], options) {
    const command = new Command(program, args, options);
    command.options.sidecar = true;
    return command;
  }

  async spawn() {
    const onEventFn = registerCallback((processEvent) => {
      switch (processEvent.event) {
        case 'Stdout':
          this.stdout.emit('data', processEvent.payload);
          break;
        case 'Stderr':
          this.stderr.emit('data', processEvent.payload);
          break;
        case 'Error':
          this.emit('error', processEvent.payload);
          break;
        case 'Terminated':
          forgetCallback(onEventFn);
          this.emit('close', processEvent.payload);
          break;
        default:
          break;
      }
    });
    const pid = await invokeModuleWithCallback(onEventFn, 'Shell', {
      cmd: 'execute',
      program: this.program,
      args: this.args,
      options: this.options,
      onEventFn,
    });
    return new Child(pid);
  }

  async execute() {
    return invokeModule('Shell', {
      cmd: 'executeAndReturn',
      program: this.program,
      args: this.args,
      options: this.options,
    });
  }
}

const shellGroup = frozenGroup({
  Child,
  Command,
  open: (path, openWith) => invokeModule('Shell', { cmd: 'open', path, with: openWith }),
});
