// handrel's GNOME Shell extension for GNOME Shell 45 and later (ES modules).
// The installer puts service.js in place of the line below.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

// @service.js@

export default class HandrelExtension extends Extension {
    enable() {
        this._service = new HandrelService(this.path);
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}
