// The shell's global page API: window.brisquel. Every function that reaches the shell sends one
// command "plugin:<component>|<command>" through window.__brisquel.invoke; the commands come from
// the one table below, so the functions cannot name a command the shell does not list.
(function () {
  if (window.brisquel !== undefined) {
    return;
  }

  // component -> [command, ...payload keys]. A key "...name" collects the remaining arguments.
  const COMMANDS = {
    app: [
      ['app_hide'],
      ['app_show'],
      ['bundle_type'],
      ['default_window_icon'],
      ['fetch_data_store_identifiers'],
      ['identifier'],
      ['name'],
      ['register_listener', 'event', 'handler'],
      ['remove_data_store', 'uuid'],
      ['remove_listener', 'event', 'id'],
      ['set_app_theme', 'theme'],
      ['set_dock_visibility', 'visible'],
      ['shell_version'],
      ['supports_multiple_windows'],
      ['version'],
    ],
    event: [
      ['emit', 'event', 'payload'],
      ['emit_to', 'target', 'event', 'payload'],
      ['listen', 'event', 'target', 'handler'],
      ['unlisten', 'event', 'eventId'],
    ],
    image: [
      ['from_bytes', 'bytes'],
      ['from_path', 'path'],
      ['new', 'rgba', 'width', 'height'],
      ['rgba', 'rid'],
      ['size', 'rid'],
    ],
    menu: [
      ['append', 'rid', 'kind', 'items'],
      ['create_default'],
      ['get', 'rid', 'kind', 'id'],
      ['insert', 'rid', 'kind', 'items', 'position'],
      ['is_checked', 'rid', 'kind'],
      ['is_enabled', 'rid', 'kind'],
      ['items', 'rid', 'kind'],
      ['new', 'kind', 'options', 'handler'],
      ['popup', 'rid', 'kind', 'window', 'at'],
      ['prepend', 'rid', 'kind', 'items'],
      ['remove', 'rid', 'kind', 'item'],
      ['remove_at', 'rid', 'kind', 'position'],
      ['set_accelerator', 'rid', 'kind', 'accelerator'],
      ['set_as_app_menu', 'rid'],
      ['set_as_help_menu_for_nsapp', 'rid'],
      ['set_as_window_menu', 'rid', 'window'],
      ['set_as_windows_menu_for_nsapp', 'rid'],
      ['set_checked', 'rid', 'kind', 'checked'],
      ['set_enabled', 'rid', 'kind', 'enabled'],
      ['set_icon', 'rid', 'kind', 'icon'],
      ['set_text', 'rid', 'kind', 'text'],
      ['text', 'rid', 'kind'],
    ],
    path: [
      ['basename', 'path', 'ext'],
      ['dirname', 'path'],
      ['extname', 'path'],
      ['is_absolute', 'path'],
      ['join', '...paths'],
      ['normalize', 'path'],
      ['resolve', '...paths'],
      ['resolve_directory', 'directory', 'path'],
    ],
    resources: [['close', 'rid']],
    tray: [
      ['get_by_id', 'id'],
      ['new', 'options', 'handler'],
      ['remove_by_id', 'id'],
      ['set_icon', 'rid', 'icon'],
      ['set_icon_as_template', 'rid', 'asTemplate'],
      ['set_icon_with_as_template', 'rid', 'icon', 'asTemplate'],
      ['set_menu', 'rid', 'menu'],
      ['set_show_menu_on_left_click', 'rid', 'onLeft'],
      ['set_temp_dir_path', 'rid', 'path'],
      ['set_title', 'rid', 'title'],
      ['set_tooltip', 'rid', 'tooltip'],
      ['set_visible', 'rid', 'visible'],
    ],
    webview: [
      ['clear_all_browsing_data', 'label'],
      ['create_webview', 'windowLabel', 'options'],
      ['create_webview_window', 'options'],
      ['get_all_webviews'],
      ['internal_toggle_devtools', 'label'],
      ['print', 'label'],
      ['reparent', 'label', 'window'],
      ['set_webview_auto_resize', 'label', 'value'],
      ['set_webview_background_color', 'label', 'color'],
      ['set_webview_focus', 'label'],
      ['set_webview_position', 'label', 'value'],
      ['set_webview_size', 'label', 'value'],
      ['set_webview_zoom', 'label', 'value'],
      ['webview_close', 'label'],
      ['webview_hide', 'label'],
      ['webview_position', 'label'],
      ['webview_show', 'label'],
      ['webview_size', 'label'],
    ],
    window: [
      ['activity_name', 'label'],
      ['available_monitors', 'label'],
      ['center', 'label'],
      ['close', 'label'],
      ['create', 'options'],
      ['current_monitor', 'label'],
      ['cursor_position', 'label'],
      ['destroy', 'label'],
      ['get_all_windows'],
      ['hide', 'label'],
      ['inner_position', 'label'],
      ['inner_size', 'label'],
      ['internal_toggle_maximize', 'label'],
      ['is_always_on_top', 'label'],
      ['is_closable', 'label'],
      ['is_decorated', 'label'],
      ['is_enabled', 'label'],
      ['is_focused', 'label'],
      ['is_fullscreen', 'label'],
      ['is_maximizable', 'label'],
      ['is_maximized', 'label'],
      ['is_minimizable', 'label'],
      ['is_minimized', 'label'],
      ['is_resizable', 'label'],
      ['is_visible', 'label'],
      ['maximize', 'label'],
      ['minimize', 'label'],
      ['monitor_from_point', 'label', 'x', 'y'],
      ['outer_position', 'label'],
      ['outer_size', 'label'],
      ['primary_monitor', 'label'],
      ['request_user_attention', 'label', 'value'],
      ['scale_factor', 'label'],
      ['scene_identifier', 'label'],
      ['set_always_on_bottom', 'label', 'value'],
      ['set_always_on_top', 'label', 'value'],
      ['set_background_color', 'label', 'color'],
      ['set_badge_count', 'label', 'value'],
      ['set_badge_label', 'label', 'value'],
      ['set_closable', 'label', 'value'],
      ['set_content_protected', 'label', 'value'],
      ['set_cursor_grab', 'label', 'value'],
      ['set_cursor_icon', 'label', 'value'],
      ['set_cursor_position', 'label', 'value'],
      ['set_cursor_visible', 'label', 'value'],
      ['set_decorations', 'label', 'value'],
      ['set_effects', 'label', 'value'],
      ['set_enabled', 'label', 'value'],
      ['set_focus', 'label'],
      ['set_focusable', 'label', 'value'],
      ['set_fullscreen', 'label', 'value'],
      ['set_icon', 'label', 'value'],
      ['set_ignore_cursor_events', 'label', 'value'],
      ['set_max_size', 'label', 'value'],
      ['set_maximizable', 'label', 'value'],
      ['set_min_size', 'label', 'value'],
      ['set_minimizable', 'label', 'value'],
      ['set_overlay_icon', 'label', 'value'],
      ['set_position', 'label', 'value'],
      ['set_progress_bar', 'label', 'value'],
      ['set_resizable', 'label', 'value'],
      ['set_shadow', 'label', 'value'],
      ['set_simple_fullscreen', 'label', 'value'],
      ['set_size', 'label', 'value'],
      ['set_size_constraints', 'label', 'value'],
      ['set_skip_taskbar', 'label', 'value'],
      ['set_theme', 'label', 'value'],
      ['set_title', 'label', 'value'],
      ['set_title_bar_style', 'label', 'value'],
      ['set_visible_on_all_workspaces', 'label', 'value'],
      ['show', 'label'],
      ['start_dragging', 'label'],
      ['start_resize_dragging', 'label', 'value'],
      ['theme', 'label'],
      ['title', 'label'],
      ['toggle_maximize', 'label'],
      ['unmaximize', 'label'],
      ['unminimize', 'label'],
    ],
  };

  const SERIALIZE_HOOK = '__brisquelToIpc';

  function camelCase(name) {
    return name.replace(/_([a-z])/g, (_match, letter) => letter.toUpperCase());
  }

  function internals() {
    return window.__brisquel;
  }

  function invoke(cmd, payload = {}, options) {
    return internals().invoke(cmd, payload, options);
  }

  // The payload of a table entry from positional arguments.
  function payloadOf(keys, args) {
    const payload = {};
    keys.forEach((key, index) => {
      if (key.startsWith('...')) {
        payload[key.slice(3)] = args.slice(index);
      } else if (args[index] !== undefined) {
        payload[key] = args[index];
      }
    });
    return payload;
  }

  // senders[component][command](...args): sends the command with its table payload.
  const senders = {};
  for (const [component, entries] of Object.entries(COMMANDS)) {
    senders[component] = {};
    for (const [command, ...keys] of entries) {
      const identifier = `plugin:${component}|${command}`;
      senders[component][command] = (...args) => invoke(identifier, payloadOf(keys, args));
    }
  }

  function sender(component, command) {
    const send = senders[component] && senders[component][command];
    if (!send) {
      throw new Error(`no such command: plugin:${component}|${command}`);
    }
    return send;
  }

  // Namespaces built straight from the table: every command as a camel-cased function.
  function generated(component) {
    const namespace = {};
    for (const [command] of COMMANDS[component]) {
      namespace[camelCase(command)] = sender(component, command);
    }
    return namespace;
  }

  // ---- core ------------------------------------------------------------------------------------

  function transformCallback(callback, once = false) {
    return internals().transformCallback(callback, once);
  }

  // A callback that receives an ordered sequence of messages from the shell.
  class Channel {
    constructor(onmessage) {
      this.onmessage = onmessage || (() => {});
      this.nextIndex = 0;
      this.pending = new Map();
      this.id = transformCallback((response) => this.receive(response));
    }

    receive(response) {
      this.pending.set(response.index, response);
      while (this.pending.has(this.nextIndex)) {
        const next = this.pending.get(this.nextIndex);
        this.pending.delete(this.nextIndex);
        this.nextIndex += 1;
        if (next.end) {
          internals().unregisterCallback(this.id);
          return;
        }
        this.onmessage(next.message);
      }
    }

    [SERIALIZE_HOOK]() {
      return `__BRISQUEL_CHANNEL__:${this.id}`;
    }

    toJSON() {
      return this[SERIALIZE_HOOK]();
    }
  }

  // A shell-side resource known by its id.
  class Resource {
    constructor(rid) {
      this.rid = rid;
    }

    close() {
      return sender('resources', 'close')(this.rid);
    }
  }

  const core = {
    SERIALIZE_HOOK,
    invoke,
    transformCallback,
    Channel,
    Resource,
    convertFileSrc(path, protocol = 'brisquel') {
      return internals().convertFileSrc(path, protocol);
    },
    isShell() {
      return window.__BRISQUEL_SHELL__ === true;
    },
  };

  // ---- dpi -------------------------------------------------------------------------------------

  class LogicalSize {
    constructor(width, height) {
      this.type = 'Logical';
      this.width = width;
      this.height = height;
    }
    toPhysical(scaleFactor) {
      return new PhysicalSize(Math.round(this.width * scaleFactor), Math.round(this.height * scaleFactor));
    }
    [SERIALIZE_HOOK]() {
      return { Logical: { width: this.width, height: this.height } };
    }
  }

  class PhysicalSize {
    constructor(width, height) {
      this.type = 'Physical';
      this.width = width;
      this.height = height;
    }
    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
    }
    [SERIALIZE_HOOK]() {
      return { Physical: { width: this.width, height: this.height } };
    }
  }

  class LogicalPosition {
    constructor(x, y) {
      this.type = 'Logical';
      this.x = x;
      this.y = y;
    }
    toPhysical(scaleFactor) {
      return new PhysicalPosition(Math.round(this.x * scaleFactor), Math.round(this.y * scaleFactor));
    }
    [SERIALIZE_HOOK]() {
      return { Logical: { x: this.x, y: this.y } };
    }
  }

  class PhysicalPosition {
    constructor(x, y) {
      this.type = 'Physical';
      this.x = x;
      this.y = y;
    }
    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
    }
    [SERIALIZE_HOOK]() {
      return { Physical: { x: this.x, y: this.y } };
    }
  }

  const dpi = { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition };

  // ---- mocks (for running page code outside the shell) -----------------------------------------

  let mockedLabels = null;

  function currentLabels() {
    if (mockedLabels) {
      return mockedLabels;
    }
    const metadata = internals() && internals().metadata;
    return {
      window: metadata ? metadata.currentWindow.label : 'main',
      webview: metadata ? metadata.currentWebview.label : 'main',
    };
  }

  function ensureInternals() {
    if (!window.__brisquel) {
      window.__brisquel = {};
    }
    return window.__brisquel;
  }

  const mocks = {
    // Answers every invoke with handler(cmd, payload) instead of sending it.
    mockInvoke(handler) {
      const target = ensureInternals();
      if (!target.mockedFrom) {
        target.mockedFrom = { invoke: target.invoke };
      }
      target.invoke = async (cmd, payload = {}) => handler(cmd, payload);
    },
    // Pretends the current window and web view carry `current`.
    mockLabels(current) {
      mockedLabels = { window: current, webview: current };
    },
    clear() {
      mockedLabels = null;
      const target = window.__brisquel;
      if (target && target.mockedFrom) {
        target.invoke = target.mockedFrom.invoke;
        delete target.mockedFrom;
      }
    },
  };

  // ---- event -----------------------------------------------------------------------------------

  const anyTarget = Object.freeze({ kind: 'any' });

  function eventTarget(target) {
    if (target === undefined) {
      return anyTarget;
    }
    return typeof target === 'string' ? { kind: 'label', label: target } : target;
  }

  async function unlistenEvent(event, eventId) {
    const dispatcher = internals().event;
    if (dispatcher && typeof dispatcher.unregisterListener === 'function') {
      dispatcher.unregisterListener(event, eventId);
    }
    await sender('event', 'unlisten')(event, eventId);
  }

  async function listen(event, handler, options = {}) {
    const handlerId = transformCallback(handler);
    const eventId = await sender('event', 'listen')(event, eventTarget(options.target), handlerId);
    const dispatcher = internals().event;
    if (dispatcher && typeof dispatcher.registerListener === 'function') {
      dispatcher.registerListener(event, eventId, handlerId);
    }
    return () => unlistenEvent(event, eventId);
  }

  async function once(event, handler, options = {}) {
    let unlisten = null;
    let done = false;
    unlisten = await listen(
      event,
      (message) => {
        if (done) {
          return;
        }
        done = true;
        if (unlisten) {
          unlisten();
        }
        handler(message);
      },
      options,
    );
    return unlisten;
  }

  const event = {
    listen,
    once,
    emit(name, payload) {
      return sender('event', 'emit')(name, payload);
    },
    emitTo(target, name, payload) {
      return sender('event', 'emit_to')(eventTarget(target), name, payload);
    },
  };

  // ---- image -----------------------------------------------------------------------------------

  class Image extends Resource {
    static async new(rgba, width, height) {
      return new Image(await sender('image', 'new')(rgba, width, height));
    }
    static async fromBytes(bytes) {
      return new Image(await sender('image', 'from_bytes')(bytes));
    }
    static async fromPath(path) {
      return new Image(await sender('image', 'from_path')(path));
    }
    rgba() {
      return sender('image', 'rgba')(this.rid).then((bytes) => new Uint8Array(bytes));
    }
    size() {
      return sender('image', 'size')(this.rid);
    }
    [SERIALIZE_HOOK]() {
      return this.rid;
    }
  }

  const image = { Image };

  // ---- menu and tray: the table's commands as they stand ---------------------------------------

  const menu = generated('menu');
  const tray = generated('tray');

  // ---- path ------------------------------------------------------------------------------------

  // The directories that resolve_directory knows, by name.
  const BaseDirectory = Object.freeze(
    Object.fromEntries(
      [
        'Audio',
        'Cache',
        'Config',
        'Data',
        'LocalData',
        'Document',
        'Download',
        'Picture',
        'Public',
        'Video',
        'Resource',
        'Temp',
        'AppConfig',
        'AppData',
        'AppLocalData',
        'AppCache',
        'AppLog',
        'Desktop',
        'Executable',
        'Font',
        'Home',
        'Runtime',
        'Template',
      ].map((name) => [name, name]),
    ),
  );

  const path = {
    ...generated('path'),
    BaseDirectory,
    get sep() {
      return (internals() && internals().path && internals().path.sep) || '/';
    },
    get delimiter() {
      return (internals() && internals().path && internals().path.delimiter) || ':';
    },
  };
  for (const [name, directory] of Object.entries(BaseDirectory)) {
    const functionName = `${name.charAt(0).toLowerCase()}${name.slice(1)}Dir`;
    path[functionName] = () => sender('path', 'resolve_directory')(directory);
  }

  // ---- window ----------------------------------------------------------------------------------

  // Builds the methods of a class from the table: the first payload key is the object's label.
  function labelledMethods(component, prototype, skip = []) {
    for (const [command, first] of COMMANDS[component]) {
      if (first !== 'label' || skip.includes(command)) {
        continue;
      }
      const name = camelCase(command);
      if (Object.prototype.hasOwnProperty.call(prototype, name)) {
        continue;
      }
      const send = sender(component, command);
      Object.defineProperty(prototype, name, {
        value: function (...args) {
          return send(this.label, ...args);
        },
        writable: true,
        configurable: true,
      });
    }
  }

  function toPhysicalSize(value) {
    return new PhysicalSize(value.width, value.height);
  }

  function toPhysicalPosition(value) {
    return new PhysicalPosition(value.x, value.y);
  }

  class Window {
    constructor(label) {
      this.label = label;
    }

    static getCurrent() {
      return new Window(currentLabels().window);
    }

    static async getAll() {
      const labels = await sender('window', 'get_all_windows')();
      return labels.map((label) => new Window(label));
    }

    static async getByLabel(label) {
      const labels = await sender('window', 'get_all_windows')();
      return labels.includes(label) ? new Window(label) : null;
    }

    innerSize() {
      return sender('window', 'inner_size')(this.label).then(toPhysicalSize);
    }
    outerSize() {
      return sender('window', 'outer_size')(this.label).then(toPhysicalSize);
    }
    innerPosition() {
      return sender('window', 'inner_position')(this.label).then(toPhysicalPosition);
    }
    outerPosition() {
      return sender('window', 'outer_position')(this.label).then(toPhysicalPosition);
    }
    listen(name, handler) {
      return listen(name, handler, { target: { kind: 'window', label: this.label } });
    }
    once(name, handler) {
      return once(name, handler, { target: { kind: 'window', label: this.label } });
    }
    emit(name, payload) {
      return event.emit(name, payload);
    }
    emitTo(target, name, payload) {
      return event.emitTo(target, name, payload);
    }
  }
  labelledMethods('window', Window.prototype);

  const windowNamespace = {
    Window,
    getCurrentWindow: () => Window.getCurrent(),
    getAllWindows: () => Window.getAll(),
    LogicalSize,
    PhysicalSize,
    LogicalPosition,
    PhysicalPosition,
  };

  // ---- webview and webviewWindow ---------------------------------------------------------------

  class Webview {
    constructor(label) {
      this.label = label;
    }

    static getCurrent() {
      return new Webview(currentLabels().webview);
    }

    static async getAll() {
      const labels = await sender('webview', 'get_all_webviews')();
      return labels.map((label) => new Webview(label));
    }

    position() {
      return sender('webview', 'webview_position')(this.label).then(toPhysicalPosition);
    }
    size() {
      return sender('webview', 'webview_size')(this.label).then(toPhysicalSize);
    }
    close() {
      return sender('webview', 'webview_close')(this.label);
    }
    show() {
      return sender('webview', 'webview_show')(this.label);
    }
    hide() {
      return sender('webview', 'webview_hide')(this.label);
    }
    setFocus() {
      return sender('webview', 'set_webview_focus')(this.label);
    }
    setSize(value) {
      return sender('webview', 'set_webview_size')(this.label, value);
    }
    setPosition(value) {
      return sender('webview', 'set_webview_position')(this.label, value);
    }
    setZoom(value) {
      return sender('webview', 'set_webview_zoom')(this.label, value);
    }
    setAutoResize(value) {
      return sender('webview', 'set_webview_auto_resize')(this.label, value);
    }
    setBackgroundColor(color) {
      return sender('webview', 'set_webview_background_color')(this.label, color);
    }
    reparent(windowLabel) {
      return sender('webview', 'reparent')(this.label, windowLabel);
    }
    clearAllBrowsingData() {
      return sender('webview', 'clear_all_browsing_data')(this.label);
    }
    print() {
      return sender('webview', 'print')(this.label);
    }
  }

  const webview = {
    Webview,
    getCurrentWebview: () => Webview.getCurrent(),
    getAllWebviews: () => Webview.getAll(),
  };

  // A window together with its one web view of the same label; window methods win where both
  // offer one (close, show and hide act on the window).
  class WebviewWindow extends Window {
    static getCurrent() {
      return new WebviewWindow(currentLabels().window);
    }
  }
  for (const name of Object.getOwnPropertyNames(Webview.prototype)) {
    if (name === 'constructor' || name in WebviewWindow.prototype) {
      continue;
    }
    Object.defineProperty(WebviewWindow.prototype, name, {
      value: Webview.prototype[name],
      writable: true,
      configurable: true,
    });
  }

  const webviewWindow = {
    WebviewWindow,
    getCurrentWebviewWindow: () => WebviewWindow.getCurrent(),
  };

  // ---- app -------------------------------------------------------------------------------------

  // The table's functions first, so that a wrapper written here wins over one of the same name.
  const app = {
    ...generated('app'),
    getVersion: sender('app', 'version'),
    getName: sender('app', 'name'),
    getShellVersion: sender('app', 'shell_version'),
    getIdentifier: sender('app', 'identifier'),
    getBundleType: sender('app', 'bundle_type'),
    show: sender('app', 'app_show'),
    hide: sender('app', 'app_hide'),
    setTheme: sender('app', 'set_app_theme'),
    setDockVisibility: sender('app', 'set_dock_visibility'),
    fetchDataStoreIdentifiers: sender('app', 'fetch_data_store_identifiers'),
    removeDataStore: sender('app', 'remove_data_store'),
    supportsMultipleWindows: sender('app', 'supports_multiple_windows'),
    defaultWindowIcon() {
      return sender('app', 'default_window_icon')().then((rid) => (rid === null ? null : new Image(rid)));
    },
  };

  const brisquel = {
    app,
    core,
    dpi,
    event,
    image,
    menu,
    mocks,
    path,
    tray,
    webview,
    webviewWindow,
    window: windowNamespace,
  };
  // For tools and tests: the command table every function above was made from.
  Object.defineProperty(brisquel, 'commands', {
    value: Object.freeze(
      Object.fromEntries(Object.entries(COMMANDS).map(([component, entries]) => [component, entries.map(([c]) => c)])),
    ),
  });

  Object.defineProperty(window, 'brisquel', { value: brisquel, enumerable: true });
})();
