# The profile module against a stub tankdef-cli: what it runs, and what it makes of each answer.
import json
import os

import pytest

from ansible_collections.tankdef.controller.plugins.module_utils.tankdef_cli import trace_file_name
from ansible_collections.tankdef.controller.plugins.modules import profile as profile_module

CONFIG_A = {"item": "config", "name": "configuration of channel 1 (A)", "channel": 1}
TABLE_B = {"item": "table", "name": "table of channel 2 (B)", "channel": 2}
SMS = {"item": "sms", "name": "SMS record"}


def difference(item, field, controller, file, writable=True, **extra):
    entry = dict(item, field=field, controller=controller, file=file, writable=writable)
    entry.update(extra)
    return entry


def outcome(item, written=True, verified=True):
    return dict(item, written=written, confirmed=written, verified=verified, mismatches=[])


def report(differences, items, outcomes=None, **extra):
    document = {"differences": differences, "writable_differences": sum(d["writable"] for d in differences),
                "items": items, "dry_run": outcomes is None, "verify": True}
    if outcomes is not None:
        document["outcomes"] = outcomes
    document.update(extra)
    return json.dumps(document, indent=4) + "\n"


ALARM = difference(CONFIG_A, "alarm_hh", "1800", "1900")
RELAY = difference(CONFIG_A, "relays[2]", "0", "7")
HEIGHT = difference(CONFIG_A, "tank_height", "2000", "2500", writable=False)
STATION = difference(SMS, "station", "DEPOSITO ROSSI", "DEPOSITO VERDI")
TABLE = difference(TABLE_B, "table", "40", "41", differing_rows=2, first_rows=[3, 41])

PROFILE = {
    "format": "tankdef-profile", "version": 1, "saved_at": "2026-12-11T15:25:03Z", "port": "COM1",
    "identification": {"channels": 2, "relays": 16},
    "sms": {"numbers": ["+393331234567", "", ""], "station": "DEPOSITO VERDI"},
    "channels": [
        {"channel": 1, "letter": "A",
         "config": {"description": "GASOLIO NORD    ", "address": "00123", "product": 8, "unit": 0,
                    "alarm_hh": 1900, "alarm_h": 1700, "alarm_l": 300, "alarm_ll": 150, "water_zero": 0,
                    "water_alarm": 50, "offset": -20, "hidden_d13": 0, "hidden_d23": 0, "hidden_d24": 0,
                    "tank_height": 2500, "capacity": 30000,
                    "relays": [2, 3, 7, 10, 6, 7, 1, 8, 0, 0, 4, 5, 0, 0, 9, 0]}},
        {"channel": 2, "letter": "B", "config": {}, "table": [[row * 10, row * 50] for row in range(41)]},
    ],
}


@pytest.fixture
def src(tmp_path):
    path = tmp_path / "site.json"
    path.write_text(json.dumps(PROFILE, indent=2))
    return str(path)


def args(stub, src, **more):
    options = dict(port="/dev/ttyUSB7", src=src, cli=stub.path)
    options.update(more)
    return options


def test_check_mode_runs_a_dry_run_and_reports_what_would_change(stub, run_module, src, tmp_path):
    stub.plays(stdout=report([ALARM, STATION], [CONFIG_A, SMS]))
    result = run_module(profile_module.main, args(stub, src), check=True)
    assert result["changed"] is True
    assert result["items"] == ["configuration of channel 1 (A)", "SMS record"]
    trace = str(tmp_path / "home" / ".ansible" / "tankdef" / "trace" / "dev_ttyUSB7.trc")
    assert stub.calls() == [["--port", "/dev/ttyUSB7", "--trace", trace, "--json", "--quiet",
                             "restore", src, "--dry-run"]]
    assert result["trace"] == trace
    assert os.path.isdir(os.path.dirname(trace))
    assert "diff" not in result


@pytest.mark.parametrize("check", [True, False], ids=["check", "run"])
def test_nothing_to_write_is_no_change(stub, run_module, src, check):
    stub.plays(stdout=report([], [], None if check else []))
    result = run_module(profile_module.main, args(stub, src), check=check, diff=True)
    assert result["changed"] is False
    assert result["items"] == []
    assert "diff" not in result
    assert ("--dry-run" in stub.calls()[0]) == check


def test_read_only_differences_alone_change_nothing_and_warn(stub, run_module, src):
    stub.plays(stdout=report([HEIGHT], [], []))
    result = run_module(profile_module.main, args(stub, src))
    assert result["changed"] is False
    assert result["read_only"] == ['configuration of channel 1 (A): tank_height: controller "2000", file "2500"']
    assert any("tank_height" in warning and "not written" in warning for warning in result["warnings"])


def test_a_verified_restore_reports_what_it_wrote(stub, run_module, src):
    stub.plays(stdout=report([ALARM, STATION], [CONFIG_A, SMS], [outcome(CONFIG_A), outcome(SMS)]))
    result = run_module(profile_module.main, args(stub, src))
    assert result["changed"] is True
    assert result["written"] == ["configuration of channel 1 (A)", "SMS record"]
    assert "--dry-run" not in stub.calls()[0]
    assert "unverified" not in result


def test_a_write_that_did_not_read_back_fails_but_is_a_change(stub, run_module, src):
    stub.plays(exit=1, stdout=report([ALARM, TABLE], [CONFIG_A, TABLE_B],
                                     [outcome(CONFIG_A), outcome(TABLE_B, verified=False)]),
               stderr="tankdef-cli: did not read back as written: table of channel 2 (B)\n")
    result = run_module(profile_module.main, args(stub, src))
    assert result["failed"] is True
    assert result["changed"] is True
    assert result["rc"] == 1
    assert result["unverified"] == ["table of channel 2 (B)"]
    assert result["written"] == ["configuration of channel 1 (A)", "table of channel 2 (B)"]
    assert result["msg"] == "did not read back as written: table of channel 2 (B)"


@pytest.mark.parametrize("status,message", [
    (2, "site.json: channels[0].config.alarm_hh (channel 1): 40001 is outside -25535..40000"),
    (3, "/dev/ttyUSB7 cannot be opened: No such file or directory"),
    (4, "stopped on request before the command finished; nothing was written or saved"),
], ids=["usage", "device", "stopped"])
def test_failures_before_the_comparison_carry_the_cli_message(stub, run_module, src, status, message):
    stub.plays(exit=status, stderr="tankdef-cli: %s\n" % message)
    result = run_module(profile_module.main, args(stub, src))
    assert result["failed"] is True
    assert result["changed"] is False
    assert result["rc"] == status
    assert result["msg"] == message
    assert "items" not in result


@pytest.mark.parametrize("status", [3, 4], ids=["device", "stopped"])
def test_an_interrupted_restore_fails_and_still_reports_what_it_wrote(stub, run_module, src, status):
    stub.plays(exit=status,
               stdout=report([ALARM, STATION], [CONFIG_A, SMS], [outcome(CONFIG_A)],
                             interrupted="device", interruption="the controller did not answer"),
               stderr="tankdef-cli: the controller did not answer\ntankdef-cli: not written and verified: "
                      "SMS record; running the same restore again writes them\n")
    result = run_module(profile_module.main, args(stub, src))
    assert result["failed"] is True
    assert result["changed"] is True
    assert result["written"] == ["configuration of channel 1 (A)"]
    assert result["unverified"] == ["SMS record"]
    assert result["msg"] == ("the controller did not answer; not written and verified: SMS "
                             "record; running the same restore again writes them")


def test_the_json_error_is_preferred_to_standard_error(stub, run_module, src):
    stub.plays(exit=3, stdout={"error": "COM4 cannot be opened: Permission denied", "exit": 3},
               stderr="tankdef-cli: something else\n")
    result = run_module(profile_module.main, args(stub, src))
    assert result["msg"] == "COM4 cannot be opened: Permission denied"
    assert result["changed"] is False


def test_a_silent_failure_still_says_what_happened(stub, run_module, src):
    stub.plays(exit=3)
    result = run_module(profile_module.main, args(stub, src))
    assert result["failed"] is True
    assert "status 3 (port or controller error)" in result["msg"]


def test_an_unreadable_answer_fails_the_task(stub, run_module, src):
    stub.plays(exit=0, stdout="not json")
    result = run_module(profile_module.main, args(stub, src))
    assert result["failed"] is True
    assert "no restore report" in result["msg"]


def test_options_reach_the_command_line(stub, run_module, src, tmp_path):
    stub.plays(stdout=report([], []))
    trace = str(tmp_path / "mine.trc")
    run_module(profile_module.main, args(stub, src, port="COM3", channels=[1, "3-4"], only=["config", "sms"],
                                         reply_timeout=2.5, trace=trace), check=True)
    assert stub.calls() == [["--port", "COM3", "--trace", trace, "--json", "--quiet", "--reply-timeout", "2.5",
                             "restore", src, "--channels", "1,3-4", "--only", "config,sms", "--dry-run"]]


def test_a_cli_that_is_not_there_fails_before_anything_runs(stub, run_module, src, tmp_path):
    result = run_module(profile_module.main, args(stub, src, cli=str(tmp_path / "missing-cli")))
    assert result["failed"] is True
    assert "missing-cli" in result["msg"]
    assert stub.calls() == []


def test_diff_shows_each_item_as_the_profile_holds_it(stub, run_module, src):
    differences = [ALARM, RELAY, HEIGHT, TABLE, STATION]
    items = [CONFIG_A, TABLE_B, SMS]
    stub.plays(stdout=report(differences, items, [outcome(i) for i in items]))
    result = run_module(profile_module.main, args(stub, src), diff=True)
    # Past the restore the controller holds the file's table: nothing more is read.
    assert len(stub.calls()) == 1
    diff = result["diff"]
    assert diff["before_header"] == "controller on /dev/ttyUSB7"
    assert diff["after_header"] == src
    before, after = diff["before"].splitlines(), diff["after"].splitlines()
    a, b = "channel 1 (A) config ", "channel 2 (B) table"
    # Each item whole, as the profile holds it, every line led by the item it belongs to.
    assert [line.split(":")[0] for line in after[:17]] == [a + '"%s"' % key for key in (
        "description", "address", "product", "unit", "alarm_hh", "alarm_h", "alarm_l", "alarm_ll", "water_zero",
        "water_alarm", "offset", "hidden_d13", "hidden_d23", "hidden_d24", "tank_height", "capacity", "relays")]
    assert a + '"alarm_hh": 1800' in before and a + '"alarm_hh": 1900' in after
    assert a + '"tank_height": 2000' in before and a + '"tank_height": 2500' in after
    assert a + '"relays": [2, 3, 0, 10, 6, 7, 1, 8, 0, 0, 4, 5, 0, 0, 9, 0]' in before
    assert a + '"relays": [2, 3, 7, 10, 6, 7, 1, 8, 0, 0, 4, 5, 0, 0, 9, 0]' in after
    # What does not differ reads the same on both sides.
    assert a + '"description": "GASOLIO NORD    "' in before and a + '"description": "GASOLIO NORD    "' in after
    assert b + ": 40 rows" in before and b + ": 41 rows" in after
    assert b + ": 2 row(s) differ from the file: 3, 41" in before
    assert b + " row 3: [20, 100]" in after and b + " row 41: [400, 2000]" in after
    assert 'sms "station": "DEPOSITO ROSSI"' in before and 'sms "station": "DEPOSITO VERDI"' in after
    assert 'sms "numbers": ["+393331234567", "", ""]' in before
    # Every line that differs is one of the differences above.
    assert set(before) ^ set(after) == {
        a + '"alarm_hh": 1800', a + '"alarm_hh": 1900', a + '"tank_height": 2000', a + '"tank_height": 2500',
        a + '"relays": [2, 3, 0, 10, 6, 7, 1, 8, 0, 0, 4, 5, 0, 0, 9, 0]',
        a + '"relays": [2, 3, 7, 10, 6, 7, 1, 8, 0, 0, 4, 5, 0, 0, 9, 0]', b + ": 40 rows", b + ": 41 rows",
        b + ": 2 row(s) differ from the file: 3, 41", b + " row 3: [20, 100]", b + " row 41: [400, 2000]",
        'sms "station": "DEPOSITO ROSSI"', 'sms "station": "DEPOSITO VERDI"'}


def test_diff_of_a_channel_the_controller_lacks(stub, run_module, src):
    missing = difference(CONFIG_A, "channel", "", "1")
    stub.plays(stdout=report([missing], [CONFIG_A]))
    result = run_module(profile_module.main, args(stub, src), check=True, diff=True)
    assert result["diff"]["before"] == "channel 1 (A) config: the controller has no such channel\n"
    assert 'channel 1 (A) config "alarm_hh": 1900' in result["diff"]["after"]


def table_file(rows):
    return "".join("%05d;%05d\r\n" % (level, volume) for level, volume in rows)


def test_check_mode_diff_reads_the_tables_that_differ(stub, run_module, src, tmp_path):
    held = [[row * 10, row * 50] for row in range(40)]
    held[2] = [20, 99]
    stub.plays_commands(restore=dict(stdout=report([ALARM, TABLE], [CONFIG_A, TABLE_B])),
                        table=dict(stdout={"channel": 2, "rows": 40, "file": "t"}, output_file=table_file(held)))
    result = run_module(profile_module.main, args(stub, src), check=True, diff=True)
    calls = stub.calls()
    assert len(calls) == 2
    trace = str(tmp_path / "home" / ".ansible" / "tankdef" / "trace" / "dev_ttyUSB7.trc")
    table_trace = trace[:-len(".trc")] + "-table2.trc"
    assert calls[1][:calls[1].index("-o")] == ["--port", "/dev/ttyUSB7", "--trace", table_trace, "--json",
                                               "--quiet", "table", "read", "2"]
    b = "channel 2 (B) table"
    before, after = result["diff"]["before"].splitlines(), result["diff"]["after"].splitlines()
    assert [line for line in before if line.startswith(b)] == [b + ": 40 rows", b + " row 3: [20, 99]",
                                                                b + " row 41: none"]
    assert [line for line in after if line.startswith(b)] == [b + ": 41 rows", b + " row 3: [20, 100]",
                                                               b + " row 41: [400, 2000]"]
    assert os.listdir(str(tmp_path / "module-tmp")) == []


def test_a_table_that_cannot_be_read_leaves_the_summary(stub, run_module, src):
    stub.plays_commands(restore=dict(stdout=report([TABLE], [TABLE_B])),
                        table=dict(exit=3, stderr="tankdef-cli: the controller did not answer\n"))
    result = run_module(profile_module.main, args(stub, src), check=True, diff=True)
    assert result["changed"] is True
    assert "channel 2 (B) table: 2 row(s) differ from the file: 3, 41" in result["diff"]["before"].splitlines()
    assert any("channel 2" in w and "the controller did not answer" in w for w in result["warnings"])


@pytest.mark.parametrize("port,name", [
    ("COM3", "COM3.trc"),
    ("/dev/ttyUSB0", "dev_ttyUSB0.trc"),
    ("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "dev_serial_by-id_usb-FTDI_FT232R-if00-port0.trc"),
    ("/", "port.trc"),
], ids=["com", "device", "by-id", "root"])
def test_each_port_has_its_own_trace_file(port, name):
    assert trace_file_name(port) == name
