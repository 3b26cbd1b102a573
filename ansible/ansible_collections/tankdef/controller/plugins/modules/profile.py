#!/usr/bin/python
# -*- coding: utf-8 -*-
# Brings a tank-level controller to a profile file through tankdef-cli's restore.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: profile
short_description: Bring a tank-level controller to a profile file
description:
  - Compares the controller on I(port) with the profile file I(src) and writes only the items that differ
    (a channel's configuration, a channel's table, the SMS record), reading each written item back.
  - Runs C(tankdef-cli restore --json) on the managed host, which must hold the controller's serial line
    and have C(tankdef-cli) installed (the tankdef Debian package).
  - Nothing differed is C(changed=false); items written and read back as written are C(changed=true).
  - In check mode it runs C(tankdef-cli restore --dry-run --json), which only reads the controller, and
    reports whether something would be written.
  - The tank height, the capacity and the hidden values d23 and d24 only travel from the controller; when
    they differ from the file the task warns and leaves them as they are.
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
  src:
    description:
      - The profile file on the managed host (a file C(tankdef-cli backup) or the tankdef window saved).
      - A profile the controller could not hold is refused whole before anything is sent.
    type: path
    required: true
  channels:
    description:
      - Only these channels of the profile, each a channel number or a range (C([1, 3]), C(1-4), C("1,3")).
      - By default every channel the profile holds.
    type: list
    elements: str
  only:
    description:
      - Only these parts of each channel and of the controller. By default all three.
    type: list
    elements: str
    choices: [config, table, sms]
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
    description: Reads the controller and reports what would be written; sends no write to it.
  diff_mode:
    support: full
    description:
      - Shows each item that differs as the profile holds it, before with the controller's values (header
        naming the controller's port) and after with the file's (header naming the file).
      - A table shows its row count and its rows that differ, as C([level, volume]). In check mode each
        table that differs is read from the controller again for the diff (C(tankdef-cli table read),
        its trace beside the task's, as C(COM3-table2.trc)); past a restore the controller already holds
        the file's table, so the controller's side names the rows that differed (the first five).
notes:
  - One task per port at a time; several hosts, each with its own line, run side by side.
  - A restore stopped part way (tankdef-cli stopped by a signal, or the controller lost) is completed by
    running the task again, which writes only what still differs.
seealso:
  - module: tankdef.controller.backup
"""

EXAMPLES = r"""
- name: Bring the site's controller to its profile
  tankdef.controller.profile:
    port: /dev/ttyUSB0
    src: /etc/tankdef/site12.json

- name: Only the alarms and relays of channels 1 and 3, and the SMS record
  tankdef.controller.profile:
    port: COM2
    src: /etc/tankdef/site12.json
    channels: [1, 3]
    only: [config, sms]
    reply_timeout: 5

- name: Say what would change, writing nothing (same as running the play with --check)
  tankdef.controller.profile:
    port: "{{ tankdef_port }}"
    src: "{{ tankdef_profile }}"
  check_mode: true
  register: plan
"""

RETURN = r"""
port:
  description: The port the controller was reached through.
  returned: always
  type: str
  sample: /dev/ttyUSB0
src:
  description: The profile file.
  returned: always
  type: str
  sample: /etc/tankdef/site12.json
trace:
  description: The byte trace file of this run.
  returned: always
  type: str
  sample: /home/ops/.ansible/tankdef/trace/dev_ttyUSB0.trc
items:
  description: The items that differ and that a restore writes (in check mode, would write), in order.
  returned: when the controller was compared
  type: list
  elements: str
  sample: ["configuration of channel 1 (A)", "SMS record"]
written:
  description: The items written in this run (each also confirmed and read back unless it is in unverified).
  returned: when not in check mode and the controller was compared
  type: list
  elements: str
  sample: ["configuration of channel 1 (A)"]
unverified:
  description: The items of the plan that did not end written and read back as written.
  returned: when the restore failed after the comparison
  type: list
  elements: str
  sample: ["table of channel 2 (B)"]
read_only:
  description: Differences the controller does not take from a profile (tank height, capacity, d23, d24).
  returned: when the controller was compared
  type: list
  elements: str
  sample: ['configuration of channel 1 (A): tank_height: controller "2000", file "2500"']
differences:
  description: Every difference tankdef-cli found, as its JSON gives them (item, name, channel, field,
    controller, file, writable, and for tables differing_rows and first_rows).
  returned: when the controller was compared
  type: list
  elements: dict
rc:
  description: tankdef-cli's exit status (0 done, 1 a write that did not read back, 2 bad usage or
    profile, 3 port or controller error, 4 stopped by a signal).
  returned: always
  type: int
  sample: 0
"""

import json
import os
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tankdef.controller.plugins.module_utils.tankdef_cli import (
    CONNECTION_ARGS, EXIT_DONE, connection_arguments, run_cli, selection_arguments, side_trace, trace_path)
from ansible_collections.tankdef.controller.plugins.module_utils.tankdef_diff import (
    item_key, read_only_differences, restore_diff, table_rows, tables_to_read)


def names(entries):
    return [entry.get("name", "") for entry in entries]


def read_profile(path):
    """The profile as JSON for the diff; an empty dict when it cannot be read (the CLI says why)."""
    try:
        with open(path, "rb") as handle:
            document = json.loads(handle.read().decode("utf-8"))
    except (OSError, ValueError):
        return {}
    return document if isinstance(document, dict) else {}


def controller_tables(module, report, trace):
    """The controller's rows of each table a restore would write, read for the diff: {channel: rows}.
    A table that cannot be read is left to the comparison's summary, with a warning."""
    tables = {}
    for channel in tables_to_read(report):
        handle, path = tempfile.mkstemp(prefix="tankdef-table-", suffix=".txt", dir=module.tmpdir)
        os.close(handle)
        try:
            run = run_cli(module, connection_arguments(module, side_trace(trace, "table%d" % channel)) +
                          ["table", "read", str(channel), "-o", path])
            if run.rc == EXIT_DONE:
                with open(path, "rb") as table:
                    tables[channel] = table_rows(table.read().decode("ascii", "replace"))
            else:
                module.warn("the table of channel %d was not read for the diff: %s" % (channel, run.error()))
        finally:
            os.remove(path)
    return tables


def main():
    argument_spec = dict(CONNECTION_ARGS)
    argument_spec.update(
        src=dict(type="path", required=True),
        channels=dict(type="list", elements="str"),
        only=dict(type="list", elements="str", choices=["config", "table", "sms"]),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    port = module.params["port"]
    src = module.params["src"]
    trace = trace_path(module)
    args = connection_arguments(module, trace) + ["restore", src]
    args += selection_arguments(module.params["channels"], module.params["only"])
    if module.check_mode:
        args.append("--dry-run")

    run = run_cli(module, args)
    result = dict(changed=False, port=port, src=src, trace=trace, rc=run.rc)
    report = run.document
    # A report that compared the controller: the plan (and, past a dry run, the outcomes) are in it.
    compared = report is not None and "items" in report
    if compared:
        result["items"] = names(report["items"])
        result["differences"] = report.get("differences", [])
        result["read_only"] = read_only_differences(report)
        for text in result["read_only"]:
            module.warn("%s: read-only on the controller, not written" % text)
        if module._diff:
            # Past a restore the controller holds the file's tables: only a dry run can read what it held.
            tables = controller_tables(module, report, trace) if module.check_mode else {}
            diff = restore_diff(report, read_profile(src), "controller on %s" % port, src, tables)
            if diff:
                result["diff"] = diff
    if compared and module.check_mode:
        result["changed"] = bool(report["items"])
    elif compared:
        outcomes = report.get("outcomes", [])
        written = [o for o in outcomes if o.get("written")]
        result["written"] = names(written)
        result["changed"] = bool(written)
        if run.rc != EXIT_DONE:
            # The plan's items that have no outcome written and read back, started or not.
            finished = set(item_key(o) for o in outcomes if o.get("written") and o.get("verified"))
            result["unverified"] = names(i for i in report["items"] if item_key(i) not in finished)

    if run.rc != EXIT_DONE:
        module.fail_json(msg=run.error(), **result)
    if not compared:
        module.fail_json(msg="tankdef-cli gave no restore report: %s" % run.stdout.strip()[:200], **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
