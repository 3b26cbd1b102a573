#!/usr/bin/python3
# Stands in for tankdef-cli in the modules' unit tests: records its arguments, writes what the scenario
# says to the -o file, prints the scenario's standard output and error, and exits with its status.
# The scenario is the JSON file named by TANKDEF_STUB_SCENARIO, one answer or, under "commands", one per
# command (restore, table, backup); calls are appended, one JSON list per line, to the file named by
# TANKDEF_STUB_CALLS.
import json
import os
import sys


def main():
    with open(os.environ["TANKDEF_STUB_SCENARIO"], encoding="utf-8") as handle:
        scenario = json.load(handle)
    with open(os.environ["TANKDEF_STUB_CALLS"], "a", encoding="utf-8") as handle:
        handle.write(json.dumps(sys.argv[1:]) + "\n")
    args = sys.argv[1:]
    for command, answer in scenario.get("commands", {}).items():
        if command in args:
            scenario = answer
            break
    if "output_file" in scenario and "-o" in args:
        with open(args[args.index("-o") + 1], "w", encoding="utf-8") as handle:
            handle.write(scenario["output_file"])
    sys.stdout.write(scenario.get("stdout", ""))
    sys.stderr.write(scenario.get("stderr", ""))
    return scenario.get("exit", 0)


if __name__ == "__main__":
    sys.exit(main())
