# Runs the collection's modules in this process, as Ansible would on a managed host, with tankdef-cli
# replaced by stub_cli.py.
import json
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "ansible"))

from ansible.module_utils import basic  # noqa: E402
from ansible.module_utils.common.text.converters import to_bytes  # noqa: E402

STUB = os.path.join(HERE, "stub_cli.py")


class Stub:
    """The scenario the stub plays and the calls it received."""

    def __init__(self, folder):
        self.scenario_path = os.path.join(folder, "scenario.json")
        self.calls_path = os.path.join(folder, "calls.jsonl")
        self.path = STUB

    @staticmethod
    def answer(exit=0, stdout="", stderr="", output_file=None):
        scenario = dict(exit=exit, stdout=stdout if isinstance(stdout, str) else json.dumps(stdout),
                        stderr=stderr)
        if output_file is not None:
            scenario["output_file"] = output_file
        return scenario

    def plays(self, **answer):
        self.write(self.answer(**answer))

    def plays_commands(self, **answers):
        """One answer per command: plays_commands(restore=dict(...), table=dict(...))."""
        self.write({"commands": dict((command, self.answer(**a)) for command, a in answers.items())})

    def write(self, scenario):
        with open(self.scenario_path, "w", encoding="utf-8") as handle:
            json.dump(scenario, handle)

    def calls(self):
        if not os.path.exists(self.calls_path):
            return []
        with open(self.calls_path, encoding="utf-8") as handle:
            return [json.loads(line) for line in handle]


@pytest.fixture
def stub(tmp_path, monkeypatch):
    folder = tmp_path / "stub"
    folder.mkdir()
    made = Stub(str(folder))
    monkeypatch.setenv("TANKDEF_STUB_SCENARIO", made.scenario_path)
    monkeypatch.setenv("TANKDEF_STUB_CALLS", made.calls_path)
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    return made


@pytest.fixture
def run_module(tmp_path, capsys):
    """run_module(main, args, check=False, diff=False) -> the module's result, with "failed" when it failed."""
    module_tmp = tmp_path / "module-tmp"
    module_tmp.mkdir()

    def run(main, args, check=False, diff=False):
        full = dict(args)
        full.update(_ansible_check_mode=check, _ansible_diff=diff, _ansible_tmpdir=str(module_tmp),
                    _ansible_remote_tmp=str(module_tmp), _ansible_keep_remote_files=True)
        basic._ANSIBLE_ARGS = to_bytes(json.dumps({"ANSIBLE_MODULE_ARGS": full}))
        capsys.readouterr()
        with pytest.raises(SystemExit) as ended:
            main()
        result = json.loads(capsys.readouterr().out)
        assert (ended.value.code not in (0, None)) == bool(result.get("failed")), result
        return result

    return run
