// The body of handrel's GNOME Shell extension, shared by every Shell
// generation: the wrapper of a generation (legacy/extension.js for GNOME 43
// and 44, module/extension.js for 45 and later) brings Gio, GLib, Meta,
// Shell and Main into scope and is joined with this file at installation
// (scripts/gnome-extension.sh).
//
// It exports org.handrel.Shell1 at /org/handrel/Shell on the session bus,
// under the name org.handrel.Shell: the window operations GNOME Shell keeps
// to itself (the window list with pids and frames, hit testing, activation,
// moving and resizing, launching by desktop id, the top bar, the pointer).
//
// Only the helper may call it: every call's sender must belong to this
// user, and its process's executable must be one of those listed in
// callers.json beside this file (written by the installer). The verdict is
// kept per unique bus name (never reused while the bus runs); a refused
// caller makes the list be read again once, so a new installation needs no
// restart of the shell. A refused call answers
// org.freedesktop.DBus.Error.AccessDenied. The FocusChanged signal carries
// numbers and the desktop id only (no titles).

const HANDREL_BUS_NAME = 'org.handrel.Shell';
const HANDREL_OBJECT_PATH = '/org/handrel/Shell';
const HANDREL_INTERFACE = `<node>
 <interface name="org.handrel.Shell1">
  <method name="GetWindows"><arg type="s" direction="out" name="windows_json"/></method>
  <method name="WindowAt"><arg type="i" direction="in" name="x"/><arg type="i" direction="in" name="y"/>
   <arg type="t" direction="in" name="below"/>
   <arg type="t" direction="out" name="window"/><arg type="i" direction="out" name="pid"/>
   <arg type="(iiii)" direction="out" name="frame"/></method>
  <method name="ActivateWindow"><arg type="t" direction="in" name="window"/><arg type="b" direction="out" name="found"/></method>
  <method name="UnminimizeWindow"><arg type="t" direction="in" name="window"/><arg type="b" direction="out" name="found"/></method>
  <method name="MoveResizeWindow"><arg type="t" direction="in" name="window"/>
   <arg type="b" direction="in" name="move"/><arg type="i" direction="in" name="x"/><arg type="i" direction="in" name="y"/>
   <arg type="b" direction="in" name="resize"/><arg type="i" direction="in" name="width"/><arg type="i" direction="in" name="height"/>
   <arg type="b" direction="out" name="found"/></method>
  <method name="GetRunningApps"><arg type="s" direction="out" name="apps_json"/></method>
  <method name="GetFocus"><arg type="t" direction="out" name="window"/><arg type="i" direction="out" name="pid"/>
   <arg type="s" direction="out" name="desktop_id"/></method>
  <method name="ActivateApp"><arg type="s" direction="in" name="desktop_id"/><arg type="b" direction="out" name="found"/></method>
  <method name="LaunchApp"><arg type="s" direction="in" name="desktop_id"/><arg type="i" direction="out" name="pid"/></method>
  <method name="GetTopBar"><arg type="i" direction="out" name="height"/></method>
  <method name="GetPointer"><arg type="i" direction="out" name="x"/><arg type="i" direction="out" name="y"/></method>
  <signal name="FocusChanged"><arg type="t" name="window"/><arg type="i" name="pid"/><arg type="s" name="desktop_id"/></signal>
  <property name="Version" type="u" access="read"/>
 </interface>
</node>`;
// Bumped when a method or a field changes meaning.
const HANDREL_INTERFACE_VERSION = 1;
const ACCESS_DENIED = 'org.freedesktop.DBus.Error.AccessDenied';
const INVALID_ARGS = 'org.freedesktop.DBus.Error.InvalidArgs';
const FAILED = 'org.freedesktop.DBus.Error.Failed';
// Verdicts kept per unique name before the cache starts over.
const VERDICTS_KEPT = 256;

function rectOf(r) {
    return [r.x, r.y, r.width, r.height];
}

// The X11 window id of a window under Xwayland (its description starts
// with it in hexadecimal), else null.
function xidOf(w) {
    if (w.get_client_type() !== Meta.WindowClientType.X11)
        return null;
    const m = /^0x[0-9a-fA-F]+/.exec(w.get_description() || '');
    return m ? parseInt(m[0], 16) : null;
}

function onActiveWorkspace(w) {
    const active = global.workspace_manager.get_active_workspace();
    return w.is_on_all_workspaces() || w.get_workspace() === active;
}

class HandrelService {
    constructor(extensionPath) {
        this._path = extensionPath;
        this._ownPid = new Gio.Credentials().get_unix_pid();
        this._ownUid = new Gio.Credentials().get_unix_user();
        this._verdicts = new Map();
        this._callers = this._readCallers();
    }

    enable() {
        this._tracker = Shell.WindowTracker.get_default();
        this._impl = Gio.DBusExportedObject.wrapJSObject(HANDREL_INTERFACE, this);
        this._impl.export(Gio.DBus.session, HANDREL_OBJECT_PATH);
        this._nameId = Gio.DBus.session.own_name(HANDREL_BUS_NAME, Gio.BusNameOwnerFlags.NONE, null, null);
        this._focusId = global.display.connect('notify::focus-window', () => this._emitFocus());
    }

    disable() {
        global.display.disconnect(this._focusId);
        Gio.DBus.session.unown_name(this._nameId);
        this._impl.unexport();
        this._impl = null;
        this._tracker = null;
        this._verdicts.clear();
    }

    get Version() {
        return HANDREL_INTERFACE_VERSION;
    }

    // --- who may call -------------------------------------------------

    _readCallers() {
        try {
            const [, bytes] = GLib.file_get_contents(GLib.build_filenamev([this._path, 'callers.json']));
            const list = JSON.parse(new TextDecoder().decode(bytes));
            return Array.isArray(list) ? list.filter(p => typeof p === 'string') : [];
        } catch (e) {
            return [];
        }
    }

    // Resolves with nothing when the caller may call, rejects with the
    // reason otherwise.
    async _authorize(invocation) {
        const sender = invocation.get_sender();
        let verdict = this._verdicts.get(sender);
        if (verdict === undefined) {
            const caller = await this._credentials(invocation.get_connection(), sender);
            verdict = this._verdictOn(caller);
            if (verdict !== null && caller.executable) {
                // The installer may have listed another executable since.
                this._callers = this._readCallers();
                verdict = this._verdictOn(caller);
            }
            if (this._verdicts.size >= VERDICTS_KEPT)
                this._verdicts.clear();
            this._verdicts.set(sender, verdict);
        }
        if (verdict !== null)
            throw new Error(verdict);
    }

    // The caller's user and executable ({uid, executable}), or why they
    // cannot be read ({error}).
    async _credentials(connection, sender) {
        let credentials;
        try {
            const reply = await new Promise((resolve, reject) => {
                connection.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                    'GetConnectionCredentials', new GLib.Variant('(s)', [sender]), new GLib.VariantType('(a{sv})'),
                    Gio.DBusCallFlags.NONE, 2000, null, (c, result) => {
                        try {
                            resolve(c.call_finish(result));
                        } catch (e) {
                            reject(e);
                        }
                    });
            });
            credentials = reply.deepUnpack()[0];
        } catch (e) {
            return {error: `the caller's credentials cannot be read: ${e.message}`};
        }
        const uid = credentials.UnixUserID ? credentials.UnixUserID.deepUnpack() : -1;
        const pid = credentials.ProcessID ? credentials.ProcessID.deepUnpack() : 0;
        try {
            return {uid, executable: GLib.file_read_link(`/proc/${pid}/exe`)};
        } catch (e) {
            return {error: `the caller's executable cannot be read (pid ${pid})`};
        }
    }

    // null when the caller may call, else why not.
    _verdictOn(caller) {
        if (caller.error)
            return caller.error;
        if (caller.uid !== this._ownUid)
            return `a caller of user ${caller.uid} is refused`;
        if (!this._callers.includes(caller.executable))
            return `${caller.executable} is not one of this extension's callers`;
        return null;
    }

    // Answers the invocation with what `body` returns (a GLib.Variant of the
    // out arguments), once the caller is authorized.
    _serve(invocation, body) {
        this._authorize(invocation).then(() => {
            let reply;
            try {
                reply = body();
            } catch (e) {
                invocation.return_dbus_error(e.dbusError || FAILED, e.message);
                return;
            }
            invocation.return_value(reply);
        }, e => invocation.return_dbus_error(ACCESS_DENIED, e.message));
    }

    // --- windows ------------------------------------------------------

    // Every window the display knows, front to back.
    _frontToBack() {
        const windows = global.display.list_all_windows().filter(w => w.get_pid() !== this._ownPid);
        return global.display.sort_windows_by_stacking(windows).reverse();
    }

    _byId(id) {
        return global.display.list_all_windows().find(w => w.get_id() === id) || null;
    }

    _appIdOf(w) {
        const app = this._tracker.get_window_app(w);
        return app ? app.get_id() : '';
    }

    _describe(w) {
        const actor = w.get_compositor_private();
        return {
            id: w.get_id(),
            pid: w.get_pid(),
            title: w.get_title() || '',
            type: w.get_window_type(),
            layer: w.get_layer(),
            frame: rectOf(w.get_frame_rect()),
            buffer: rectOf(w.get_buffer_rect()),
            client: w.get_client_type() === Meta.WindowClientType.X11 ? 'x11' : 'wayland',
            xid: xidOf(w),
            app: this._appIdOf(w),
            gtkAppId: w.get_gtk_application_id() || '',
            wmClass: w.get_wm_class() || '',
            wmInstance: w.get_wm_class_instance() || '',
            above: w.is_above(),
            focus: w.has_focus(),
            minimized: w.minimized,
            shown: !w.minimized && w.showing_on_its_workspace() && onActiveWorkspace(w) && !!actor && actor.visible,
            skipTaskbar: w.is_skip_taskbar(),
            monitor: w.get_monitor(),
        };
    }

    // The frontmost window shown at a point, among those behind window
    // `below` (0: among all); null when there is none (or `below` is not
    // listed).
    _windowAt(x, y, below) {
        let windows = this._frontToBack();
        if (below !== 0) {
            const k = windows.findIndex(w => w.get_id() === below);
            if (k < 0)
                return null;
            windows = windows.slice(k + 1);
        }
        return windows.find(w => {
            if (w.minimized || !w.showing_on_its_workspace() || !onActiveWorkspace(w))
                return false;
            if (w.get_window_type() === Meta.WindowType.DESKTOP)
                return false;
            const r = w.get_frame_rect();
            return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
        }) || null;
    }

    GetWindowsAsync(params, invocation) {
        this._serve(invocation, () =>
            new GLib.Variant('(s)', [JSON.stringify(this._frontToBack().map(w => this._describe(w)))]));
    }

    WindowAtAsync([x, y, below], invocation) {
        this._serve(invocation, () => {
            const w = this._windowAt(x, y, below);
            const frame = w ? rectOf(w.get_frame_rect()) : [0, 0, 0, 0];
            return new GLib.Variant('(ti(iiii))', [w ? w.get_id() : 0, w ? w.get_pid() : 0, frame]);
        });
    }

    ActivateWindowAsync([id], invocation) {
        this._serve(invocation, () => {
            const w = this._byId(id);
            // Unminimizes, switches workspace, leaves the overview, raises and focuses.
            if (w)
                Main.activateWindow(w, global.display.get_current_time_roundtrip());
            return new GLib.Variant('(b)', [!!w]);
        });
    }

    UnminimizeWindowAsync([id], invocation) {
        this._serve(invocation, () => {
            const w = this._byId(id);
            if (w && w.minimized)
                w.unminimize();
            return new GLib.Variant('(b)', [!!w]);
        });
    }

    MoveResizeWindowAsync([id, move, x, y, resize, width, height], invocation) {
        this._serve(invocation, () => {
            const w = this._byId(id);
            if (!w)
                return new GLib.Variant('(b)', [false]);
            if (resize && (width <= 0 || height <= 0)) {
                const e = new Error(`a size of ${width}x${height} is not a size`);
                e.dbusError = INVALID_ARGS;
                throw e;
            }
            const r = w.get_frame_rect();
            unmaximize(w);
            // Applied by the compositor on its own time (the client must
            // agree to a new size); the frame may be kept on screen.
            w.move_resize_frame(true, move ? x : r.x, move ? y : r.y,
                resize ? width : r.width, resize ? height : r.height);
            return new GLib.Variant('(b)', [true]);
        });
    }

    // --- applications -------------------------------------------------

    GetRunningAppsAsync(params, invocation) {
        this._serve(invocation, () => {
            const apps = Shell.AppSystem.get_default().get_running().map(app => ({
                id: app.get_id(),
                name: app.get_name() || '',
                pids: app.get_pids(),
                windows: app.get_windows().map(w => w.get_id()),
            }));
            return new GLib.Variant('(s)', [JSON.stringify(apps)]);
        });
    }

    _focus() {
        const w = global.display.get_focus_window();
        return w ? [w.get_id(), w.get_pid(), this._appIdOf(w)] : [0, 0, ''];
    }

    GetFocusAsync(params, invocation) {
        this._serve(invocation, () => new GLib.Variant('(tis)', this._focus()));
    }

    _emitFocus() {
        if (this._impl)
            this._impl.emit_signal('FocusChanged', new GLib.Variant('(tis)', this._focus()));
    }

    ActivateAppAsync([desktopId], invocation) {
        this._serve(invocation, () => {
            const app = Shell.AppSystem.get_default().lookup_app(desktopId);
            // Raises its windows, or starts it when it has none; with a
            // fresh timestamp, which the compositor's focus-stealing
            // prevention wants.
            if (app)
                app.activate_full(-1, global.display.get_current_time_roundtrip());
            return new GLib.Variant('(b)', [!!app]);
        });
    }

    LaunchAppAsync([desktopId], invocation) {
        this._serve(invocation, () => {
            const app = Shell.AppSystem.get_default().lookup_app(desktopId);
            if (!app) {
                const e = new Error(`no application has the desktop id ${desktopId}`);
                e.dbusError = INVALID_ARGS;
                throw e;
            }
            // As the shell's own launchers do, with a launch context that
            // gives the new window its activation token.
            const context = global.create_app_launch_context(global.display.get_current_time_roundtrip(), -1);
            let pid = 0;
            app.get_app_info().launch_uris_as_manager([], context, GLib.SpawnFlags.SEARCH_PATH, null,
                (info, launched) => {
                    pid = launched;
                });
            return new GLib.Variant('(i)', [pid]);
        });
    }

    // --- the shell's own things ---------------------------------------

    GetTopBarAsync(params, invocation) {
        this._serve(invocation, () => {
            const box = Main.layoutManager.panelBox;
            return new GLib.Variant('(i)', [box && box.visible ? Math.round(box.height) : 0]);
        });
    }

    GetPointerAsync(params, invocation) {
        this._serve(invocation, () => {
            const [x, y] = global.get_pointer();
            return new GLib.Variant('(ii)', [x, y]);
        });
    }
}

// Mutter 49 dropped the flags of unmaximize.
function unmaximize(w) {
    if (typeof w.is_maximized === 'function') {
        if (w.is_maximized())
            w.unmaximize();
    } else if (w.get_maximized()) {
        w.unmaximize(Meta.MaximizeFlags.BOTH);
    }
}
