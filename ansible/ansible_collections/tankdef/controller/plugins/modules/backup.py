#!/usr/bin/python
# -*- coding: utf-8 -*-
# Saves a tank-level controller to a profile file through tankdef-cli's backup.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: backup
short_description: Save a tank-level controller to a profile file
description:
  - Reads the whole controller on I(port) (its identification, the SMS record, each channel's
    configuration and table) with C(tankdef-cli backup --json) on the managed host, and saves it to
    I(dest) there.
  - The file is replaced only when the controller no longer holds what it held; the time of the save and
    the port it was read through do not count. Then C(changed=true); otherwise the file, with its older
    save time, stays as it was and C(changed=false).
  - The managed host must hold the controller's serial line and have C(tankdef-cli) installed (the
    tankdef Debian package).
version_added: 0.1.0
author:
  - tankdef developers (!UNKNOWN)
options:
  port:
    description:
      - The controller's serial port, as C(tankdef-cli --port) takes it, a COM number (C(COM3), mapped to
        a device as the tankdef window maps it) or a device path (C(/dev/ttyUSB0)).
    type: str
    required: true
  dest:
    description:
      - The profile file to write on the managed host. Its folder must exist.
    type: path
    required: true
  channels:
    description:
      - Only these channels, each a channel number or a range (C([1, 3]), C(1-4), C("1,3")).
      - By default every channel the controller reports.
    type: list
    elements: str
  tables:
    description:
      - Whether the channels' tables are read and saved. Without them the backup is quicker, and a
        restore from the file leaves the controller's tables alone.
    type: bool
    default: true
  reply_timeout:
    description:
      - Seconds of silence after which a request has no answer (C(tankdef-cli --reply-timeout)).
      - By default tankdef-cli's own, 3 seconds.
    type: float
  trace:
    description:
      - Where the byte trace of the port goes (C(tankdef-cli --trace)); the file is written anew each run.
      - By default a file per port in C(~/.ansible/tankdef/trace/) of the remote user, named after the
        port (C(COM3.trc), C(dev_ttyUSB0.trc)), so hosts and ports run side by side never share one.
    type: path
  cli:
    description:
      - The C(tankdef-cli) program; a bare name is looked up in C(PATH) of the managed host.
    type: path
    default: tankdef-cli
attributes:
  check_mode:
    support: full
    description: Reads the controller into a temporary file and reports whether I(dest) would change;
      I(dest) is neither written nor made.
  diff_mode:
    support: full
    description: Shows the file as it was (header naming I(dest)) and as the controller would save it
      (header naming the controller's port).
notes:
  - Reading a controller sends no write to it; the controller is left as it was.
seealso:
  - module: tankdef.controller.profile
"""

EXAMPLES = r"""
- name: Save each site's controller next to its inventory name
  tankdef.controller.backup:
    port: "{{ tankdef_port }}"
    dest: "/var/backups/tankdef/{{ inventory_hostname }}.json"

- name: The configurations and the SMS record only, quickly
  tankdef.controller.backup:
    port: COM1
    dest: /var/backups/tankdef/site12-config.json
    tables: false

- name: Fetch the saved profiles to the control node
  ansible.builtin.fetch:
    src: "/var/backups/tankdef/{{ inventory_hostname }}.json"
    dest: profiles/
    flat: false
"""

RETURN = r"""
dest:
  description: The profile file.
  returned: always
  type: str
  sample: /var/backups/tankdef/site12.json
port:
  description: The port the controller was read through.
  returned: always
  type: str
  sample: /dev/ttyUSB0
trace:
  description: The byte trace file of this run.
  returned: always
  type: str
  sample: /home/ops/.ansible/tankdef/trace/dev_ttyUSB0.trc
channels:
  description: How many channels the backup holds.
  returned: when the controller was read
  type: int
  sample: 2
tables:
  description: How many tables the backup holds.
  returned: when the controller was read
  type: int
  sample: 2
rc:
  description: tankdef-cli's exit status (0 done, 2 bad usage or a file that cannot be written, 3 port or
    controller error, 4 stopped by a signal).
  returned: always
  type: int
  sample: 0
"""

import json
import os
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tankdef.controller.plugins.module_utils.tankdef_cli import (
    CONNECTION_ARGS, EXIT_DONE, connection_arguments, run_cli, selection_arguments, trace_path)

# What a backup writes that tells when and through what it was made, not what the controller holds.
CIRCUMSTANCES = ("saved_at", "port")


def read_text(path):
    """The file's text, or None when there is none or it is not text."""
    try:
        with open(path, "rb") as handle:
            return handle.read().decode("utf-8")
    except (OSError, UnicodeDecodeError):
        return None


def content(text):
    """A profile's content without its circumstances; None when the text is not a JSON object."""
    if text is None:
        return None
    try:
        document = json.loads(text)
    except ValueError:
        return None
    if not isinstance(document, dict):
        return None
    return dict((key, value) for key, value in document.items() if key not in CIRCUMSTANCES)


def main():
    argument_spec = dict(CONNECTION_ARGS)
    argument_spec.update(
        dest=dict(type="path", required=True),
        channels=dict(type="list", elements="str"),
        tables=dict(type="bool", default=True),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    port = module.params["port"]
    dest = module.params["dest"]
    result = dict(changed=False, port=port, dest=dest)
    folder = os.path.dirname(os.path.abspath(dest))
    if not os.path.isdir(folder):
        module.fail_json(msg="%s: the folder %s does not exist; the controller was not read" % (dest, folder),
                         **result)
    if os.path.isdir(dest):
        module.fail_json(msg="%s is a folder; dest names the profile file" % dest, **result)
    trace = trace_path(module)
    result["trace"] = trace

    handle, saved = tempfile.mkstemp(prefix="tankdef-backup-", suffix=".json", dir=module.tmpdir)
    os.close(handle)
    try:
        args = connection_arguments(module, trace) + ["backup", "-o", saved]
        args += selection_arguments(module.params["channels"])
        if not module.params["tables"]:
            args.append("--no-tables")
        run = run_cli(module, args)
        result["rc"] = run.rc
        if run.rc != EXIT_DONE:
            module.fail_json(msg="%s; %s was left as it was" % (run.error(), dest), **result)
        if run.document:
            for key in ("channels", "tables"):
                if key in run.document:
                    result[key] = run.document[key]
        new_text = read_text(saved)
        if content(new_text) is None:
            module.fail_json(msg="tankdef-cli saved no profile from %s; %s was left as it was" % (port, dest),
                             **result)
        old_text = read_text(dest)
        result["changed"] = content(old_text) != content(new_text)
        if result["changed"] and module._diff:
            result["diff"] = dict(before_header=dest, after_header="controller on %s" % port,
                                  before=old_text or "", after=new_text)
        if result["changed"] and not module.check_mode:
            module.atomic_move(saved, dest)
    finally:
        if os.path.exists(saved):
            os.remove(saved)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
