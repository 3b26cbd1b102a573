#include "window/tool_texts.h"

namespace {

struct Pair {
    const char* italian;
    const char* english;
};

Pair pair_of(ToolText text) {
    switch (text) {
    case ToolText::Button:
        return {"Strumenti", "Tools"};
    case ToolText::Backup:
        return {"Salva copia della centralina…", "Back up the device…"};
    case ToolText::Compare:
        return {"Confronta con un file…", "Compare with a file…"};
    case ToolText::Restore:
        return {"Ripristina da un file…", "Restore from a file…"};
    case ToolText::TrafficLog:
        return {"Registro del traffico…", "Traffic log…"};
    case ToolText::TableCurve:
        return {"Curva e controllo della tabella…", "Table curve and check…"};
    case ToolText::CurveTitle:
        return {"Curva e controllo della tabella", "Table curve and check"};
    case ToolText::CurveLevelAxis:
        return {"Livello (mm)", "Level (mm)"};
    case ToolText::CurveVolumeAxis:
        return {"Volume (l)", "Volume (l)"};
    case ToolText::CurveNoRows:
        return {"La tabella è vuota", "The table is empty"};
    case ToolText::CheckNothing:
        return {"Nessuna anomalia nella tabella", "No mistakes found in the table"};
    case ToolText::CheckLevelNotRising:
        return {"Riga %1: il livello non sale rispetto alla riga %2",
                "Row %1: the level does not rise from row %2"};
    case ToolText::CheckVolumeFalling:
        return {"Riga %1: il volume scende rispetto alla riga %2", "Row %1: the volume falls from row %2"};
    case ToolText::CheckRepeated:
        return {"Riga %1: ripete la riga %2", "Row %1: repeats row %2"};
    case ToolText::CheckEmpty:
        return {"Riga %1: riga vuota (-1, -1)", "Row %1: empty row (-1, -1)"};
    case ToolText::CheckEndLevel:
        return {"Riga %1: il livello 65000 chiude la tabella quando la centralina la rimanda",
                "Row %1: a level of 65000 ends the table when the device sends it back"};
    case ToolText::CheckAboveHeight:
        return {"Riga %1: il livello supera l'altezza del serbatoio (%2 mm)",
                "Row %1: the level is above the tank height (%2 mm)"};
    case ToolText::CheckAboveCapacity:
        return {"Riga %1: il volume supera la capacità del serbatoio (%2)",
                "Row %1: the volume is above the tank capacity (%2)"};
    case ToolText::CheckDecimal:
        return {"Riga %1: nel file il numero aveva un separatore decimale, letto come intero",
                "Row %1: the number in the file had a decimal separator and was read as a whole number"};
    case ToolText::LogFilter:
        return {"Registro (*.log)", "Log (*.log)"};
    case ToolText::LogNotOpened:
        return {"Impossibile aprire il registro del traffico: %1. Il registro resta spento.",
                "The traffic log could not be opened: %1. The log stays off."};
    case ToolText::LogNotWritten:
        return {"Impossibile scrivere il registro del traffico: %1. Il registro è stato spento.",
                "The traffic log could not be written: %1. The log was turned off."};
    }
    return {"", ""};
}

} // namespace

QString tool_text(ToolText text, int language) {
    const Pair texts = pair_of(text);
    return QString::fromUtf8(language == 1 ? texts.english : texts.italian);
}
