// handrel's GNOME Shell extension for GNOME Shell 43 and 44 (scripts loaded
// through the legacy `imports` object). The installer puts service.js in
// place of the line below.
/* exported init */
const {Gio, GLib, Meta, Shell} = imports.gi;
const Main = imports.ui.main;
const ExtensionUtils = imports.misc.extensionUtils;

// @service.js@

class HandrelExtension {
    enable() {
        this._service = new HandrelService(ExtensionUtils.getCurrentExtension().path);
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}

function init() {
    return new HandrelExtension();
}
