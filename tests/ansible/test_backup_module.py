# The backup module against a stub tankdef-cli: when it replaces the file, and when it leaves it alone.
import json
import os

import pytest

from ansible_collections.tankdef.controller.plugins.modules import backup as backup_module

SAVED = {
    "format": "tankdef-profile", "version": 1, "saved_at": "2026-12-11T15:25:03Z", "port": "COM1",
    "identification": {"channels": 1, "relays": 16},
    "sms": {"numbers": ["+393331234567", "", ""], "station": "DEPOSITO ROSSI"},
    "channels": [{"channel": 1, "letter": "A", "config": {"alarm_hh": 1800}, "table": [[0, 0], [10, 50]]}],
}
ANSWER = {"file": "ignored", "channels": 1, "tables": 1}


def profile(**changes):
    document = json.loads(json.dumps(SAVED))
    document.update(changes)
    return json.dumps(document, indent=2) + "\n"


def args(stub, dest, **more):
    options = dict(port="/dev/ttyUSB7", dest=str(dest), cli=stub.path)
    options.update(more)
    return options


def test_a_new_file_is_saved(stub, run_module, tmp_path):
    dest = tmp_path / "site.json"
    stub.plays(stdout=ANSWER, output_file=profile())
    result = run_module(backup_module.main, args(stub, dest))
    assert result["changed"] is True
    assert dest.read_text() == profile()
    assert (result["channels"], result["tables"]) == (1, 1)
    call = stub.calls()[0]
    trace = str(tmp_path / "home" / ".ansible" / "tankdef" / "trace" / "dev_ttyUSB7.trc")
    assert call[:call.index("-o")] == ["--port", "/dev/ttyUSB7", "--trace", trace, "--json", "--quiet", "backup"]
    # The controller is read into a file of its own, never straight over dest.
    assert call[call.index("-o") + 1] != str(dest)
    assert len(call) == call.index("-o") + 2


@pytest.mark.parametrize("saved_at,port", [
    ("2026-12-11T15:25:03Z", "COM1"),
    ("2026-12-13T08:00:00+01:00", "COM1"),
    ("2026-12-11T15:25:03Z", "/dev/ttyUSB7"),
], ids=["same", "later", "other-port"])
def test_the_same_content_leaves_the_file_alone(stub, run_module, tmp_path, saved_at, port):
    dest = tmp_path / "site.json"
    dest.write_text(profile())
    before = os.stat(str(dest))
    stub.plays(stdout=ANSWER, output_file=profile(saved_at=saved_at, port=port))
    result = run_module(backup_module.main, args(stub, dest), diff=True)
    assert result["changed"] is False
    assert dest.read_text() == profile()
    assert os.stat(str(dest)).st_ino == before.st_ino
    assert "diff" not in result


@pytest.mark.parametrize("change", [
    {"sms": {"numbers": ["+393331234567", "", ""], "station": "DEPOSITO VERDI"}},
    {"identification": {"channels": 2, "relays": 16}},
    {"channels": []},
], ids=["sms", "identification", "channels"])
def test_other_content_replaces_the_file(stub, run_module, tmp_path, change):
    dest = tmp_path / "site.json"
    dest.write_text(profile())
    stub.plays(stdout=ANSWER, output_file=profile(**change))
    result = run_module(backup_module.main, args(stub, dest), diff=True)
    assert result["changed"] is True
    assert dest.read_text() == profile(**change)
    assert result["diff"] == {"before_header": str(dest), "after_header": "controller on /dev/ttyUSB7",
                              "before": profile(), "after": profile(**change)}


@pytest.mark.parametrize("existing", [None, "not a profile\n"], ids=["none", "not-json"])
def test_check_mode_writes_nothing(stub, run_module, tmp_path, existing):
    dest = tmp_path / "site.json"
    if existing is not None:
        dest.write_text(existing)
    stub.plays(stdout=ANSWER, output_file=profile())
    result = run_module(backup_module.main, args(stub, dest), check=True, diff=True)
    assert result["changed"] is True
    assert result["diff"]["before"] == (existing or "")
    if existing is None:
        assert not dest.exists()
    else:
        assert dest.read_text() == existing
    assert os.listdir(str(tmp_path / "module-tmp")) == []


@pytest.mark.parametrize("status,message", [
    (2, "/tmp/x cannot be written: Permission denied"),
    (3, "/dev/ttyUSB7 cannot be opened: No such file or directory"),
    (4, "stopped on request before the command finished; nothing was written or saved"),
], ids=["usage", "device", "stopped"])
def test_a_failed_backup_keeps_the_file(stub, run_module, tmp_path, status, message):
    dest = tmp_path / "site.json"
    dest.write_text(profile())
    stub.plays(exit=status, stderr="tankdef-cli: %s\n" % message, output_file=profile(channels=[]))
    result = run_module(backup_module.main, args(stub, dest))
    assert result["failed"] is True
    assert result["changed"] is False
    assert result["rc"] == status
    assert result["msg"] == "%s; %s was left as it was" % (message, dest)
    assert dest.read_text() == profile()


def test_the_json_error_is_preferred_to_standard_error(stub, run_module, tmp_path):
    stub.plays(exit=3, stdout={"error": "the controller did not answer", "exit": 3}, stderr="tankdef-cli: other\n")
    result = run_module(backup_module.main, args(stub, tmp_path / "site.json"))
    assert result["msg"].startswith("the controller did not answer;")


def test_options_reach_the_command_line(stub, run_module, tmp_path):
    stub.plays(stdout=ANSWER, output_file=profile())
    trace = str(tmp_path / "mine.trc")
    run_module(backup_module.main, args(stub, tmp_path / "site.json", port="COM2", channels=["1-2", 4],
                                        tables=False, reply_timeout=10, trace=trace))
    call = stub.calls()[0]
    saved = call[call.index("-o") + 1]
    assert call == ["--port", "COM2", "--trace", trace, "--json", "--quiet", "--reply-timeout", "10", "backup",
                    "-o", saved, "--channels", "1-2,4", "--no-tables"]


def test_a_missing_folder_fails_before_the_controller_is_read(stub, run_module, tmp_path):
    stub.plays(stdout=ANSWER, output_file=profile())
    result = run_module(backup_module.main, args(stub, tmp_path / "missing" / "site.json"))
    assert result["failed"] is True
    assert "does not exist" in result["msg"]
    assert stub.calls() == []


def test_a_backup_that_saved_no_profile_fails(stub, run_module, tmp_path):
    dest = tmp_path / "site.json"
    stub.plays(stdout=ANSWER, output_file="")
    result = run_module(backup_module.main, args(stub, dest))
    assert result["failed"] is True
    assert not dest.exists()
