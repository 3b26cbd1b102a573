#pragma once

#include "profile/device_workflows.h"
#include "profile/profile.h"

#include <QJsonObject>
#include <QString>

// What tankdef-cli prints: a person's text or a JSON object, for each command's result.

QString difference_text(const Difference& difference);
QJsonObject difference_json(const Difference& difference);

QString profile_text(const Profile& profile);

QString diff_text(const std::vector<Difference>& differences);
QJsonObject diff_json(const std::vector<Difference>& differences);

QString outcome_text(const ItemOutcome& outcome, bool verify);
QString restore_text(const RestoreReport& report);
QJsonObject restore_json(const RestoreReport& report);
// The items of the plan that did not end written (and verified, when verifying), in plan order.
std::vector<ProfileItem> unfinished_items(const RestoreReport& report);

// "1,3" or "1-4" or "1,3-5": channel numbers in the order given, each once; raises TankdefError.
std::vector<int> parse_channel_list(const QString& text);
// "config,table,sms" in any order and subset; raises TankdefError.
Selection parse_only(const QString& text, Selection selection);
