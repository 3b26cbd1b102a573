#!/usr/bin/python3
"""ansible-playbook against three sites, each a controller simulator on its own pseudo-terminal.

Usage: e2e_playbook.py --cli TANKDEF_CLI --sim TANKDEF_SIM --collections FOLDER --work FOLDER --recap FILE

The first run brings two controllers to their profiles (the third already holds its own), the second
changes nothing; a backup of each then saves it, and a second backup leaves the files as they were; after
one controller is changed behind Ansible's back a run with --check --diff says so, shows the difference and
sends no write frame to any controller. Each run's PLAY RECAP lines are
printed and written to the recap file. Exits 0 when every expectation held.
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

SITES = ("site-a", "site-b", "site-c")
START_SECONDS = 30  # generous: a loaded machine starts a simulator in well under a second
RUN_SECONDS = 300
# A simulator log line of a frame received that writes: a configuration (W), a table (C), the SMS record (T).
WRITE_FRAME = re.compile(r" RX [WCT]")
RECAP_LINE = re.compile(r"^(\S+)\s*:\s*ok=(\d+)\s+changed=(\d+)\s+unreachable=(\d+)\s+failed=(\d+)")

PLAYBOOK = """\
- name: Controllers to their profiles
  hosts: controllers
  gather_facts: false
  tasks:
    - name: Bring the controller to its profile
      tankdef.controller.profile:
        port: "{{ tankdef_port }}"
        src: "{{ tankdef_profile }}"
        cli: "{{ tankdef_cli }}"
"""
BACKUP_PLAYBOOK = """\
- name: Controllers saved
  hosts: controllers
  gather_facts: false
  tasks:
    - name: Save the controller
      tankdef.controller.backup:
        port: "{{ tankdef_port }}"
        dest: "{{ tankdef_backup }}"
        cli: "{{ tankdef_cli }}"
"""


def program(name):
    """Debian's ansible-core program, before any a version manager put first in PATH."""
    return shutil.which(name, path="/usr/bin") or shutil.which(name) or name


class Failure(Exception):
    pass


def expect(condition, text):
    if not condition:
        raise Failure(text)


class Simulator:
    """One tankdef-sim on a link in its site's folder, with its state file and its log."""

    def __init__(self, program, folder, *extra):
        self.folder = folder
        self.port = os.path.join(folder, "port")
        self.log = os.path.join(folder, "line.log")
        self.process = subprocess.Popen(
            [program, "--link", self.port, "--state", os.path.join(folder, "state.json"), "--log", self.log]
            + list(extra),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        expect(line == self.port, "tankdef-sim printed %r, not its link %s: %s"
               % (line, self.port, self.process.stderr.read() if self.process.poll() is not None else ""))

    def log_size(self):
        return os.path.getsize(self.log) if os.path.exists(self.log) else 0

    def writes_since(self, offset):
        """The write frames the simulator logged after offset bytes of its log."""
        with open(self.log, "rb") as handle:
            handle.seek(offset)
            text = handle.read().decode("utf-8", "replace")
        return [line for line in text.splitlines() if WRITE_FRAME.search(line)]

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(START_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def cli(program, port, *args):
    return subprocess.run([program, "--port", port, "--quiet", "--trace", port + ".trc"] + list(args),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=RUN_SECONDS)


def edit_profile(source, target, change):
    with open(source, encoding="utf-8") as handle:
        profile = json.load(handle)
    change(profile)
    with open(target, "w", encoding="utf-8") as handle:
        json.dump(profile, handle, indent=2)


def change_site_a(profile):
    config = profile["channels"][0]["config"]
    config["alarm_hh"] = config["alarm_hh"] - 100
    config["relays"][2] = 7


def change_site_b(profile):
    profile["sms"]["station"] = "DEPOSITO VERDI"
    table = profile["channels"][1]["table"]
    table[3] = [table[3][0], table[3][1] + 1]


def drift(profile):
    profile["channels"][0]["config"]["alarm_l"] = profile["channels"][0]["config"]["alarm_l"] + 25
    table = profile["channels"][1]["table"]
    table[4] = [table[4][0], table[4][1] + 3]


def recap(output):
    """{host: (ok, changed, unreachable, failed)} from a run's PLAY RECAP, and its lines."""
    lines = output.split("PLAY RECAP", 1)[1].strip().splitlines() if "PLAY RECAP" in output else []
    counts, shown = {}, []
    for line in lines:
        match = RECAP_LINE.match(line.strip())
        if match:
            counts[match.group(1)] = tuple(int(match.group(i)) for i in range(2, 6))
            shown.append(line.rstrip())
    return counts, shown


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--collections", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--recap", required=True)
    options = parser.parse_args()

    work = os.path.abspath(options.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    recap_lines = []
    simulators = {}
    try:
        for site in SITES:
            os.makedirs(os.path.join(work, site))
            simulators[site] = Simulator(options.sim, os.path.join(work, site))

        # Profiles: each controller as it is, then two of them changed in what a restore writes.
        for site, change in zip(SITES, (change_site_a, change_site_b, None)):
            saved = os.path.join(work, site, "saved.json")
            run = cli(options.cli, simulators[site].port, "backup", "-o", saved)
            expect(run.returncode == 0, "%s: the backup failed: %s" % (site, run.stderr))
            edit_profile(saved, os.path.join(work, site, "profile.json"), change or (lambda profile: None))

        inventory = {"controllers": {"hosts": {}}}
        for site in SITES:
            inventory["controllers"]["hosts"][site] = {
                "ansible_connection": "local",
                "ansible_python_interpreter": sys.executable,
                "tankdef_port": simulators[site].port,
                "tankdef_profile": os.path.join(work, site, "profile.json"),
                "tankdef_backup": os.path.join(work, site, "backup.json"),
                "tankdef_cli": os.path.abspath(options.cli),
            }
        with open(os.path.join(work, "inventory.json"), "w", encoding="utf-8") as handle:
            json.dump(inventory, handle, indent=2)
        with open(os.path.join(work, "site.yml"), "w", encoding="utf-8") as handle:
            handle.write(PLAYBOOK)
        with open(os.path.join(work, "backup.yml"), "w", encoding="utf-8") as handle:
            handle.write(BACKUP_PLAYBOOK)

        env = dict(os.environ, LC_ALL="C.UTF-8", HOME=os.path.join(work, "home"),
                   ANSIBLE_COLLECTIONS_PATH=os.path.abspath(options.collections),
                   ANSIBLE_LOCAL_TEMP=os.path.join(work, "ansible-local"), ANSIBLE_NOCOLOR="1",
                   ANSIBLE_RETRY_FILES_ENABLED="0", ANSIBLE_CONFIG=os.path.join(work, "none.cfg"),
                   ANSIBLE_STDOUT_CALLBACK="default")
        os.makedirs(env["HOME"])

        def playbook(name, *extra, book="site.yml", inventory_file="inventory.json", sites=SITES):
            started = time.monotonic()
            run = subprocess.run([program("ansible-playbook"), "-i", os.path.join(work, inventory_file),
                                  os.path.join(work, book)] + list(extra),
                                 cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 text=True, timeout=RUN_SECONDS)
            with open(os.path.join(work, name.replace(" ", "-") + ".out"), "w", encoding="utf-8") as handle:
                handle.write(run.stdout)
            counts, lines = recap(run.stdout)
            print("%s (ansible-playbook %s, %.1f s):" % (name, " ".join((book,) + extra),
                                                       time.monotonic() - started))
            for line in lines:
                print("  " + line)
            sys.stdout.flush()
            recap_lines.extend(["%s: %s" % (name, line) for line in lines])
            expect(sorted(counts) == sorted(sites), "%s: no recap for every site:\n%s" % (name, run.stdout))
            return run, counts

        def changed(counts):
            return dict((site, counts[site][1]) for site in SITES)

        def no_failures(name, run, counts):
            expect(all(counts[s][2] == 0 and counts[s][3] == 0 for s in SITES),
                   "%s: a site failed or was unreachable:\n%s" % (name, run.stdout))
            expect(run.returncode == 0, "%s: ansible-playbook exited %d:\n%s" % (name, run.returncode, run.stdout))

        def controllers_hold_their_profiles(name):
            for site in SITES:
                run = cli(options.cli, simulators[site].port, "diff", os.path.join(work, site, "profile.json"))
                expect(run.returncode == 0, "%s: %s differs from its profile (diff exit %d): %s%s"
                       % (name, site, run.returncode, run.stdout, run.stderr))

        # 1: two controllers are brought to their profiles; the third already holds its own.
        offsets = dict((s, simulators[s].log_size()) for s in SITES)
        run, counts = playbook("first run")
        no_failures("first run", run, counts)
        expect(changed(counts) == {"site-a": 1, "site-b": 1, "site-c": 0},
               "first run: changed %s, not site-a and site-b:\n%s" % (changed(counts), run.stdout))
        expect(simulators["site-c"].writes_since(offsets["site-c"]) == [],
               "first run: site-c, which held its profile, was written to")
        controllers_hold_their_profiles("first run")

        # 2: nothing is left to write.
        offsets = dict((s, simulators[s].log_size()) for s in SITES)
        run, counts = playbook("second run")
        no_failures("second run", run, counts)
        expect(sum(changed(counts).values()) == 0, "second run: changed %s:\n%s" % (changed(counts), run.stdout))
        for site in SITES:
            expect(simulators[site].writes_since(offsets[site]) == [], "second run: %s was written to" % site)

        # Backups: the first saves every controller, the next finds each file as the controller holds it.
        offsets = dict((s, simulators[s].log_size()) for s in SITES)
        run, counts = playbook("first backup", book="backup.yml")
        no_failures("first backup", run, counts)
        expect(changed(counts) == dict((s, 1) for s in SITES), "first backup: changed %s" % changed(counts))
        saved = {}
        for site in SITES:
            with open(os.path.join(work, site, "backup.json"), encoding="utf-8") as handle:
                saved[site] = handle.read()
            run = cli(options.cli, simulators[site].port, "diff", os.path.join(work, site, "backup.json"))
            expect(run.returncode == 0, "first backup: %s's backup is not its controller: %s" % (site, run.stderr))
        run, counts = playbook("second backup", book="backup.yml")
        no_failures("second backup", run, counts)
        expect(sum(changed(counts).values()) == 0, "second backup: changed %s" % changed(counts))
        for site in SITES:
            with open(os.path.join(work, site, "backup.json"), encoding="utf-8") as handle:
                expect(handle.read() == saved[site], "second backup: %s's file was rewritten" % site)
            expect(simulators[site].writes_since(offsets[site]) == [], "a backup wrote to %s" % site)

        # 3: site-b's controller is changed behind Ansible's back; --check --diff says so and writes nothing.
        drifted = os.path.join(work, "site-b", "drifted.json")
        edit_profile(os.path.join(work, "site-b", "profile.json"), drifted, drift)
        run = cli(options.cli, simulators["site-b"].port, "restore", drifted)
        expect(run.returncode == 0, "changing site-b failed: %s" % run.stderr)
        offsets = dict((s, simulators[s].log_size()) for s in SITES)
        run, counts = playbook("check run", "--check", "--diff")
        no_failures("check run", run, counts)
        expect(changed(counts) == {"site-a": 0, "site-b": 1, "site-c": 0},
               "check run: changed %s, not site-b alone:\n%s" % (changed(counts), run.stdout))
        with open(drifted, encoding="utf-8") as handle:
            held = json.load(handle)
        alarm_l = held["channels"][0]["config"]["alarm_l"]
        level, volume = held["channels"][1]["table"][4]
        shown = ["--- before: controller on %s" % simulators["site-b"].port,
                 "+++ after: %s" % os.path.join(work, "site-b", "profile.json"),
                 '-channel 1 (A) config "alarm_l": %d' % alarm_l,
                 '+channel 1 (A) config "alarm_l": %d' % (alarm_l - 25),
                 "-channel 2 (B) table row 5: [%d, %d]" % (level, volume),
                 "+channel 2 (B) table row 5: [%d, %d]" % (level, volume - 3)]
        for line in shown:
            expect(line in run.stdout.splitlines(), "check run: the diff lacks %r:\n%s" % (line, run.stdout))
        for site in SITES:
            writes = simulators[site].writes_since(offsets[site])
            expect(writes == [], "check run: %s was written to: %s" % (site, writes))
        run = cli(options.cli, simulators["site-b"].port, "diff", os.path.join(work, "site-b", "profile.json"))
        expect(run.returncode == 1, "check run: site-b no longer differs from its profile (diff exit %d)"
               % run.returncode)

        # 4: failures, each with tankdef-cli's own words: a controller that confirms writes but keeps
        # nothing (the task fails, and still counts as a change), and a port that is not there.
        os.makedirs(os.path.join(work, "site-forgetful"))
        simulators["site-forgetful"] = Simulator(options.sim, os.path.join(work, "site-forgetful"),
                                                 "--fault", "forgetful")
        troubled = {"controllers": {"hosts": {
            "site-forgetful": dict(inventory["controllers"]["hosts"]["site-a"],
                                   tankdef_port=simulators["site-forgetful"].port),
            "site-gone": dict(inventory["controllers"]["hosts"]["site-a"],
                              tankdef_port=os.path.join(work, "site-gone", "port")),
        }}}
        with open(os.path.join(work, "troubled.json"), "w", encoding="utf-8") as handle:
            json.dump(troubled, handle, indent=2)
        run, counts = playbook("failures", inventory_file="troubled.json",
                               sites=sorted(troubled["controllers"]["hosts"]))
        expect(all(counts[site][3] == 1 for site in counts), "failures: recap %s:\n%s" % (counts, run.stdout))
        results = dict((match.group(1), json.loads(match.group(2)))
                       for match in re.finditer(r"^fatal: \[(\S+)\]: FAILED! => (\{.*\})$", run.stdout, re.M))
        forgetful, gone = results.get("site-forgetful", {}), results.get("site-gone", {})
        expect(forgetful.get("changed") is True and forgetful.get("rc") == 1 and
               forgetful.get("unverified") == ["configuration of channel 1 (A)"] and
               forgetful.get("msg") == "did not read back as written: configuration of channel 1 (A)",
               "failures: site-forgetful's result %s" % forgetful)
        expect(gone.get("changed") is False and gone.get("rc") == 3 and
               gone.get("msg", "").startswith("%s cannot be opened" % os.path.join(work, "site-gone", "port")),
               "failures: site-gone's result %s" % gone)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        for simulator in simulators.values():
            simulator.stop()
        with open(options.recap, "w", encoding="utf-8") as handle:
            handle.write("\n".join(recap_lines) + "\n")
    print("ansible end to end: every expectation held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
