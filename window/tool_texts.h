#pragma once

#include <QString>

// Every text of the window's tools, in Italian and English, picked by the language group's index at the
// moment it is shown (0 Italian, 1 English; anything else Italian, the language the window starts in).
enum class ToolText {
    Button,
    Backup,
    Compare,
    Restore,
    TrafficLog,
    TableCurve,
    // The table's curve and check window.
    CurveTitle,
    CurveLevelAxis,
    CurveVolumeAxis,
    CurveNoRows,
    CheckNothing,
    CheckLevelNotRising,
    CheckVolumeFalling,
    CheckRepeated,
    CheckEmpty,
    CheckEndLevel,
    CheckAboveHeight,
    CheckAboveCapacity,
    CheckDecimal,
    // The traffic log.
    LogFilter,
    LogNotOpened,
    LogNotWritten,
};

QString tool_text(ToolText text, int language);

// The ids in declaration order, for the text list and its test.
inline constexpr ToolText kAllToolTexts[] = {
    ToolText::Button,
    ToolText::Backup,
    ToolText::Compare,
    ToolText::Restore,
    ToolText::TrafficLog,
    ToolText::TableCurve,
    ToolText::CurveTitle,
    ToolText::CurveLevelAxis,
    ToolText::CurveVolumeAxis,
    ToolText::CurveNoRows,
    ToolText::CheckNothing,
    ToolText::CheckLevelNotRising,
    ToolText::CheckVolumeFalling,
    ToolText::CheckRepeated,
    ToolText::CheckEmpty,
    ToolText::CheckEndLevel,
    ToolText::CheckAboveHeight,
    ToolText::CheckAboveCapacity,
    ToolText::CheckDecimal,
    ToolText::LogFilter,
    ToolText::LogNotOpened,
    ToolText::LogNotWritten,
};
