#!/usr/bin/python3
"""ansible-doc of each module of the tankdef.controller collection, checked against docs/.

Usage: check_ansible_doc.py --collections FOLDER --docs FOLDER [--write]

Runs `ansible-doc tankdef.controller.<module>` for every module; it must succeed. Its text, with the
module file's path left out of the first line, must be docs/ansible-doc-<module>.txt; --write writes those
files instead of comparing. Then ansible-test's module validator (ansible-core's, offline) checks that each
module's documentation is well formed and agrees with its `argument_spec`.
"""

import argparse
import difflib
import json
import os
import re
import shutil
import subprocess
import sys

MODULES = ("profile", "backup")
# The first line names the module file where it was found: "> TANKDEF.CONTROLLER.PROFILE    (/path/...)".
FILE_PATH = re.compile(r"^(> \S+)\s+\(.*\)\s*$")


def document(collections, module):
    env = dict(os.environ, LC_ALL="C.UTF-8", ANSIBLE_COLLECTIONS_PATH=collections, ANSIBLE_NOCOLOR="1",
               COLUMNS="100", ANSIBLE_PAGER="cat", PAGER="cat")
    ansible_doc = shutil.which("ansible-doc", path="/usr/bin") or "ansible-doc"  # Debian's, before PATH's
    run = subprocess.run([ansible_doc, "tankdef.controller." + module], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, timeout=120)
    if run.returncode != 0 or not run.stdout.strip() or run.stderr.strip():
        raise SystemExit("ansible-doc tankdef.controller.%s failed (exit %d): %s%s"
                         % (module, run.returncode, run.stderr, run.stdout))
    lines = run.stdout.rstrip().splitlines()
    lines[0] = FILE_PATH.sub(r"\1", lines[0])
    return "\n".join(line.rstrip() for line in lines) + "\n"


# The validator's findings that are ansible-core's own conventions, not a collection's: its modules carry
# the GPLv3 header, this collection the project's licence.
NOT_OURS = {"missing-gplv3-license"}


def validate(collections):
    """The validator's findings on every module, as "path: code: message" texts."""
    import ansible_test

    validator = os.path.join(os.path.dirname(ansible_test.__file__), "_util", "controller", "sanity",
                             "validate-modules", "validate.py")
    root = os.path.join(collections, "ansible_collections", "tankdef", "controller")
    env = dict(os.environ, LC_ALL="C.UTF-8", ANSIBLE_COLLECTIONS_PATH=collections, PYTHONDONTWRITEBYTECODE="1")
    run = subprocess.run([sys.executable, validator, "--format", "json", "--arg-spec", "--collection",
                          "ansible_collections/tankdef/controller", "--collection-version", "0.1.0"] +
                         ["plugins/modules/%s.py" % module for module in MODULES],
                         cwd=root, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
    try:
        report = json.loads(run.stdout or "{}")
    except ValueError:
        return ["the module validator gave no report (exit %d): %s%s" % (run.returncode, run.stdout, run.stderr)]
    findings = []
    for path, result in sorted(report.items()):
        for error in result.get("errors", []) + result.get("traces", []):
            if error.get("code") not in NOT_OURS:
                findings.append("%s: %s: %s" % (path, error.get("code", "trace"), error.get("msg", error)))
    if not report and run.returncode != 0:
        findings.append("the module validator failed (exit %d): %s" % (run.returncode, run.stderr))
    return findings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--collections", required=True)
    parser.add_argument("--docs", required=True)
    parser.add_argument("--write", action="store_true")
    options = parser.parse_args()
    collections = os.path.abspath(options.collections)
    stale = 0
    for module in MODULES:
        text = document(collections, module)
        path = os.path.join(options.docs, "ansible-doc-%s.txt" % module)
        if options.write:
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(text)
            print("wrote %s" % path)
            continue
        try:
            with open(path, encoding="utf-8") as handle:
                kept = handle.read()
        except OSError as error:
            kept = ""
            print("%s cannot be read: %s" % (path, error.strerror))
        if kept != text:
            stale += 1
            print("%s is not what ansible-doc says now (run %s --write):" % (path, sys.argv[0]))
            sys.stdout.writelines(difflib.unified_diff(kept.splitlines(True), text.splitlines(True), path,
                                                       "ansible-doc tankdef.controller." + module))
        else:
            print("ansible-doc tankdef.controller.%s: as in %s" % (module, path))
    if options.write:
        return 0
    findings = validate(collections)
    for finding in findings:
        print(finding)
    if not findings:
        print("the module validator found nothing wrong with %s" % ", ".join(MODULES))
    return 1 if stale or findings else 0


if __name__ == "__main__":
    sys.exit(main())
