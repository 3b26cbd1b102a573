#pragma once

#include "profile/device_workflows.h"
#include "profile/profile.h"

#include <QJsonObject>
#include <QString>

// What tankdef-cli prints: a person's text or a JSON object, for each command's result.

// Both sides of a comparison, when they are at hand: a table difference then names its first differing
// rows with the controller's and the file's level and volume.
struct Sides {
    const Profile* device = nullptr;
    const Profile* file = nullptr;
};

// Values taken from the controller or the file are made visible (cli/cli_text.h).
QString difference_text(const Difference& difference, Sides sides = {});
QJsonObject difference_json(const Difference& difference, Sides sides = {});

// A profile for a person: product, unit and relay functions by their English names with their codes.
QString profile_text(const Profile& profile);

QString diff_text(const std::vector<Difference>& differences, Sides sides = {});
QJsonObject diff_json(const std::vector<Difference>& differences, Sides sides = {});

QString outcome_text(const ItemOutcome& outcome, bool verify);
// The plan lists each item's differences with the controller's value and the file's.
QString restore_text(const RestoreReport& report, Sides sides = {});
QJsonObject restore_json(const RestoreReport& report, Sides sides = {});
// The items of the plan that did not end written (and verified, when verifying), in plan order.
std::vector<ProfileItem> unfinished_items(const RestoreReport& report);

// "1,3" or "1-4" or "1,3-5": channel numbers in the order given, each once; raises TankdefError.
std::vector<int> parse_channel_list(const QString& text);
// "config,table,sms" in any order and subset; raises TankdefError.
Selection parse_only(const QString& text, Selection selection);
