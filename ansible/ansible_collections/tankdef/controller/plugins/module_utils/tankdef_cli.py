# -*- coding: utf-8 -*-
# Running tankdef-cli for the collection's modules: the options every command shares, the folder that
# keeps the byte traces, and reading what the program answered (its JSON document, its message).

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import re

# tankdef-cli's exit statuses.
EXIT_DONE = 0
EXIT_DIFFERENCES = 1  # differences found, or a write that did not read back as written
EXIT_USAGE = 2  # bad usage, a bad or unsuitable profile, a file that cannot be written
EXIT_DEVICE = 3  # the port or the controller failed
EXIT_STOPPED = 4  # stopped by SIGINT or SIGTERM

EXIT_MEANINGS = {
    EXIT_DIFFERENCES: "differences or a write that did not read back",
    EXIT_USAGE: "bad usage or an unsuitable profile",
    EXIT_DEVICE: "port or controller error",
    EXIT_STOPPED: "stopped by a signal",
}

# Where a trace goes when the task names none: one file per port, so that hosts (or ports of one host)
# run side by side never write the same file.
TRACE_FOLDER = os.path.join("~", ".ansible", "tankdef", "trace")

# The options every module that talks to a controller takes, as argument_spec entries.
CONNECTION_ARGS = dict(
    port=dict(type="str", required=True),
    reply_timeout=dict(type="float"),
    trace=dict(type="path"),
    cli=dict(type="path", default="tankdef-cli"),
)


def trace_file_name(port):
    """The default trace file's name for a port: COM3 -> COM3.trc, /dev/ttyUSB0 -> dev_ttyUSB0.trc."""
    name = re.sub(r"[^A-Za-z0-9._-]+", "_", port).strip("_.")
    return (name or "port") + ".trc"


def trace_path(module):
    """The trace file the task names, or one in the folder the modules keep (made on first use)."""
    if module.params["trace"]:
        return module.params["trace"]
    folder = os.path.expanduser(TRACE_FOLDER)
    try:
        os.makedirs(folder, mode=0o700, exist_ok=True)
    except OSError as error:
        module.fail_json(msg="the trace folder %s cannot be made: %s; nothing was sent to %s"
                         % (folder, error.strerror, module.params["port"]))
    return os.path.join(folder, trace_file_name(module.params["port"]))


def side_trace(trace, what):
    """The trace of a further run beside a task's trace: COM3.trc, table2 -> COM3-table2.trc."""
    stem, extension = os.path.splitext(trace)
    return "%s-%s%s" % (stem, what, extension or ".trc")


def cli_program(module):
    """tankdef-cli's path: a bare name is looked up in PATH, a path is taken as it is."""
    cli = module.params["cli"]
    if os.sep not in cli:
        found = module.get_bin_path(cli)
        if not found:
            module.fail_json(msg="%s was not found in PATH on this host; install the tankdef package or "
                                 "give the program's path as cli" % cli)
        return found
    if not os.access(cli, os.X_OK):
        module.fail_json(msg="%s is not a program this host can run" % cli)
    return cli


def connection_arguments(module, trace):
    """--port, --reply-timeout and --trace as the task gives them, with JSON output and no progress line."""
    args = ["--port", module.params["port"], "--trace", trace, "--json", "--quiet"]
    if module.params["reply_timeout"] is not None:
        args += ["--reply-timeout", format_number(module.params["reply_timeout"])]
    return args


def selection_arguments(channels, only=None):
    args = []
    if channels:
        args += ["--channels", ",".join(str(c).strip() for c in channels)]
    if only:
        args += ["--only", ",".join(only)]
    return args


def format_number(value):
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


class CliRun:
    """What one run of tankdef-cli gave: its status, its JSON document (None without one) and its texts."""

    def __init__(self, command, rc, stdout, stderr):
        self.command = command
        self.rc = rc
        self.stdout = stdout
        self.stderr = stderr
        self.document = parse_document(stdout)

    def error(self):
        """The program's own words about what went wrong."""
        if self.document is not None and self.document.get("error"):
            return str(self.document["error"])
        lines = [strip_prefix(line) for line in self.stderr.splitlines() if line.strip()]
        if lines:
            return "; ".join(lines)
        return "tankdef-cli ended with status %d (%s) and gave no message" % (
            self.rc, EXIT_MEANINGS.get(self.rc, "unknown status"))


def strip_prefix(line):
    line = line.strip()
    prefix = "tankdef-cli: "
    return line[len(prefix):] if line.startswith(prefix) else line


def parse_document(stdout):
    text = stdout.strip()
    if not text:
        return None
    try:
        document = json.loads(text)
    except ValueError:
        return None
    return document if isinstance(document, dict) else None


def run_cli(module, args):
    """Runs tankdef-cli with args; never raises for a non-zero status."""
    command = [cli_program(module)] + args
    rc, stdout, stderr = module.run_command(command, check_rc=False, environ_update={"LC_ALL": "C.UTF-8"})
    return CliRun(command, rc, stdout, stderr)
