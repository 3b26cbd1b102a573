# -*- coding: utf-8 -*-
# The before and after texts of Ansible's diff for a restore: each item that a restore writes, shown as
# the profile file holds it, before with what the controller holds and after with what the file holds.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import re

# The configuration's keys in the order the profile file writes them.
CONFIG_KEYS = ("description", "address", "product", "unit", "alarm_hh", "alarm_h", "alarm_l", "alarm_ll",
               "water_zero", "water_alarm", "offset", "hidden_d13", "hidden_d23", "hidden_d24",
               "tank_height", "capacity", "relays")
TEXT_KEYS = ("description", "address")
INDEXED_FIELD = re.compile(r"^(\w+)\[(\d+)\]$")


def item_key(entry):
    """An item of tankdef-cli's JSON as a hashable key: (kind, channel)."""
    return (entry.get("item"), int(entry.get("channel", 0)))


def item_label(entry):
    """What each line of an item starts with: "channel 1 (A) config", "channel 2 (B) table", "sms"."""
    if entry.get("item") == "sms":
        return "sms"
    number = int(entry.get("channel", 0))
    return "channel %d (%s) %s" % (number, chr(64 + number) if 0 < number < 192 else "?", entry.get("item"))


def find_channel(profile, number):
    for channel in profile.get("channels", []) if isinstance(profile, dict) else []:
        if isinstance(channel, dict) and channel.get("channel") == number:
            return channel
    return None


def as_number(text):
    try:
        return int(text)
    except (TypeError, ValueError):
        return text


def apply(values, field, value):
    """Sets field ("alarm_hh", "relays[3]", "numbers[0]") of values to value, in the profile's form."""
    indexed = INDEXED_FIELD.match(field)
    if indexed:
        name, index = indexed.group(1), int(indexed.group(2))
        items = list(values.get(name) or [])
        while len(items) <= index:
            items.append(None)
        items[index] = value if name == "numbers" else as_number(value)
        values[name] = items
    elif field in TEXT_KEYS or field == "station":
        values[field] = value
    else:
        values[field] = as_number(value)


def render_values(label, values, keys):
    """One line per key, as the profile file holds it ("alarm_hh": 1800), each led by the item's label so
    that a hunk of the diff names its item."""
    ordered = [k for k in keys if k in values] + sorted(k for k in values if k not in keys)
    return ["%s %s: %s" % (label, json.dumps(key), json.dumps(values[key])) for key in ordered]


def render_config(entry, differences, profile):
    channel = find_channel(profile, entry.get("channel"))
    after = dict(channel.get("config", {})) if channel else {}
    before = dict(after)
    missing = False
    for difference in differences:
        if difference.get("field") == "channel":
            missing = True
            continue
        apply(before, difference["field"], difference.get("controller", ""))
        apply(after, difference["field"], difference.get("file", ""))
    label = item_label(entry)
    before_lines = ["%s: the controller has no such channel" % label] if missing else \
        render_values(label, before, CONFIG_KEYS)
    return before_lines, render_values(label, after, CONFIG_KEYS)


def render_sms(entry, differences, profile):
    after = dict(profile.get("sms", {})) if isinstance(profile, dict) else {}
    before = dict(after)
    before["numbers"] = list(after.get("numbers", []))
    for difference in differences:
        apply(before, difference["field"], difference.get("controller", ""))
        apply(after, difference["field"], difference.get("file", ""))
    label = item_label(entry)
    return render_values(label, before, ("numbers", "station")), render_values(label, after, ("numbers", "station"))


def table_rows(text):
    """The rows of a table file as tankdef-cli table read writes it ("level;volume" lines) in the
    profile's form, [[level, volume], ...]."""
    rows = []
    for line in text.splitlines():
        fields = [field.strip() for field in line.split(";")]
        if len(fields) >= 2 and fields[-2].isdigit() and fields[-1].isdigit():
            rows.append([int(fields[-2]), int(fields[-1])])
    return rows


def render_table(entry, differences, profile, tables):
    """A table as its row count and its rows that differ, as the profile holds them ([level, volume]).
    Without the controller's rows (tables holds none for the channel), its side names the differing rows
    the comparison found (the first five)."""
    channel = find_channel(profile, entry.get("channel"))
    rows = channel.get("table") if channel else None
    rows = rows if isinstance(rows, list) else []
    held = tables.get(int(entry.get("channel", 0)))
    label = item_label(entry)
    before, after = [], []
    for difference in differences:
        count = difference.get("controller", "")
        before.append("%s: %s rows" % (label, count) if count != "" else "%s: not read from the controller" % label)
        after.append("%s: %s rows" % (label, difference.get("file", "")))
        if held is not None:
            for row in range(1, max(len(held), len(rows)) + 1):
                mine = held[row - 1] if row <= len(held) else None
                theirs = rows[row - 1] if row <= len(rows) else None
                if mine != theirs:
                    before.append("%s row %d: %s" % (label, row, json.dumps(mine) if mine is not None else "none"))
                    after.append("%s row %d: %s" % (label, row, json.dumps(theirs) if theirs is not None else "none"))
            continue
        first = difference.get("first_rows", [])
        differing = difference.get("differing_rows", len(first))
        shown = ", ".join(str(r) for r in first)
        more = "" if differing <= len(first) else " and %d more" % (differing - len(first))
        before.append("%s: %d row(s) differ from the file: %s%s" % (label, differing, shown, more))
        for row in first:
            after.append("%s row %d: %s" % (label, row, json.dumps(rows[row - 1]) if row <= len(rows) else "none"))
    return before, after


def tables_to_read(document):
    """The channels whose tables a restore writes: their rows on the controller make the diff exact."""
    return [int(entry.get("channel", 0)) for entry in document.get("items") or [] if entry.get("item") == "table"]


RENDERERS = {"config": render_config, "sms": render_sms}


def restore_diff(document, profile, controller_name, file_name, tables=None):
    """Ansible's diff for the items a restore writes (its "items"), or None when nothing would be written.

    document is tankdef-cli's restore JSON; profile is the profile file as parsed JSON (an empty dict when
    it could not be read, which leaves the items' unchanged fields out); tables holds the controller's
    rows of tables that were read, by channel."""
    items = document.get("items") or []
    if not items:
        return None
    differences = document.get("differences") or []
    before, after = [], []
    for entry in items:
        own = [d for d in differences if item_key(d) == item_key(entry)]
        kind = entry.get("item")
        if kind == "table":
            item_before, item_after = render_table(entry, own, profile, tables or {})
        elif kind in RENDERERS:
            item_before, item_after = RENDERERS[kind](entry, own, profile)
        else:
            continue
        before += item_before
        after += item_after
    return {
        "before_header": controller_name,
        "after_header": file_name,
        "before": "\n".join(before) + "\n",
        "after": "\n".join(after) + "\n",
    }


def read_only_differences(document):
    """The differences a restore cannot write, as "item: field: controller X, file Y" texts."""
    texts = []
    for difference in document.get("differences") or []:
        if difference.get("writable", True):
            continue
        texts.append("%s: %s: controller %s, file %s" % (
            difference.get("name"), difference.get("field"), json.dumps(difference.get("controller")),
            json.dumps(difference.get("file"))))
    return texts
