/*
 * Maps each tool text id to its Italian and English wording and hands it out as a QString in the
 * chosen language. pair_of holds both wordings as UTF-8 literals in one switch, and tool_text
 * picks one by language and decodes it. counted_tool_text swaps four texts for their one-item
 * wording when the count is 1, and otherwise fills the lowest placeholder with the count. Callers
 * fill any placeholders left with QString::arg, which replaces the lowest-numbered marker still
 * present, so the order of arg calls must follow the marker numbers, not their place in the
 * sentence.
 */
#include "window/tool_texts.h"

namespace {

// Both wordings of one text, as pointers to string literals; literals last for the whole program,
// so the pointers stay valid after pair_of returns.
struct Pair {
    const char* italian;
    const char* english;
};

// Every case returns, so control leaves the switch only for a value that matches no case, and that
// value gets the empty pair at the end.
Pair pair_of(ToolText text) {
    switch (text) {
    case ToolText::Button:
        // The menu entries take no markers; the ellipsis on the entries that open a dialog is one
        // character, stored as UTF-8 bytes and decoded by tool_text.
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
        // Both languages share the unit marks of the axis labels, and the volume label is the same
        // in each.
        return {"Volume (l)", "Volume (l)"};
    case ToolText::CurveNoRows:
        return {"La tabella è vuota", "The table is empty"};
    case ToolText::CheckNothing:
        return {"Nessuna anomalia nella tabella", "No mistakes found in the table"};
    case ToolText::CheckLevelNotRising:
        // %1 is the flagged row and %2 the earlier row it is measured against; the falling-volume
        // and repeated-row texts below use the same two markers.
        return {"Riga %1: il livello non sale rispetto alla riga %2",
                "Row %1: the level does not rise from row %2"};
    case ToolText::CheckVolumeFalling:
        return {"Riga %1: il volume scende rispetto alla riga %2", "Row %1: the volume falls from row %2"};
    case ToolText::CheckRepeated:
        return {"Riga %1: ripete la riga %2", "Row %1: repeats row %2"};
    case ToolText::CheckEmpty:
        // The pair (-1, -1) is literal wording; the only marker is the row.
        return {"Riga %1: riga vuota (-1, -1)", "Row %1: empty row (-1, -1)"};
    case ToolText::CheckEndLevel:
        // Only %1, the row; 65000 is part of the sentence, not a marker.
        return {"Riga %1: il livello 65000 chiude la tabella quando la centralina la rimanda",
                "Row %1: a level of 65000 ends the table when the device sends it back"};
    case ToolText::CheckAboveHeight:
        // %2 is the tank height in millimetres here, and the capacity in the next text, which
        // writes no unit after it.
        return {"Riga %1: il livello supera l'altezza del serbatoio (%2 mm)",
                "Row %1: the level is above the tank height (%2 mm)"};
    case ToolText::CheckAboveCapacity:
        return {"Riga %1: il volume supera la capacità del serbatoio (%2)",
                "Row %1: the volume is above the tank capacity (%2)"};
    case ToolText::CheckDecimal:
        return {"Riga %1: nel file il numero aveva un separatore decimale, letto come intero",
                "Row %1: the number in the file had a decimal separator and was read as a whole number"};
    case ToolText::LogFilter:
        // In both filters the pattern sits in parentheses, which is where a Qt file dialog reads
        // the file pattern from, so only the words before it are translated.
        return {"Registro (*.log)", "Log (*.log)"};
    case ToolText::LogNotOpened:
        // %1 is the reason the log could not be opened or written; the two texts differ in whether
        // the log stays off or was turned off.
        return {"Impossibile aprire il registro del traffico: %1. Il registro resta spento.",
                "The traffic log could not be opened: %1. The log stays off."};
    case ToolText::LogNotWritten:
        return {"Impossibile scrivere il registro del traffico: %1. Il registro è stato spento.",
                "The traffic log could not be written: %1. The log was turned off."};
    case ToolText::ProfileFilter:
        return {"Profilo della centralina (*.json)", "Device profile (*.json)"};
    case ToolText::UnsavedQuestion:
        return {
            "I campi o la tabella hanno modifiche non ancora registrate sulla centralina: la lettura le "
            "sostituisce. Continuare?",
            "Fields or the table hold changes not yet written to the device: reading replaces them. Go on?"};
    case ToolText::ProgressTitleBackup:
        return {"Copia della centralina", "Backing up the device"};
    case ToolText::ProgressTitleCompare:
        return {"Confronto con il file", "Comparing with the file"};
    case ToolText::ProgressTitleRestore:
        return {"Ripristino dal file", "Restoring from the file"};
    case ToolText::ProgressItem:
        // Progress lines take the current count in %1 and the total in %2, so 3 and 10 give Item 3
        // of 10; the time-left line takes seconds in its single marker.
        return {"Voce %1 di %2", "Item %1 of %2"};
    case ToolText::ProgressRows:
        return {"Righe: %1 di %2", "Rows: %1 of %2"};
    case ToolText::ProgressBytes:
        return {"Caratteri: %1 di %2", "Characters: %1 of %2"};
    case ToolText::ProgressTimeLeft:
        return {"Tempo rimanente: %1 s", "Time left: %1 s"};
    case ToolText::ProgressStopping:
        return {"Arresto dopo la richiesta in corso…", "Stopping after the request in progress…"};
    case ToolText::Cancel:
        return {"Annulla", "Cancel"};
    case ToolText::Stopped:
        return {"Operazione interrotta dall'operatore tra una richiesta e l'altra.",
                "Stopped by the operator between two requests."};
    case ToolText::DeviceFailed:
        // Nothing follows %1, so the text put there brings its own punctuation.
        return {"La centralina non ha completato l'operazione. %1",
                "The device did not complete the operation. %1"};
    case ToolText::BackupSaved:
        return {"Copia della centralina salvata in %1", "Device backup saved to %1"};
    case ToolText::CompareTitle:
        return {"Confronto con il file", "Comparison with the file"};
    case ToolText::PlanTitle:
        return {"Voci da scrivere sulla centralina", "Items to write on the device"};
    case ToolText::ColumnItem:
        return {"Voce", "Item"};
    case ToolText::ColumnDevice:
        return {"Sulla centralina", "On the device"};
    case ToolText::ColumnFile:
        return {"Nel file", "In the file"};
    case ToolText::ColumnWritable:
        return {"Scrittura", "Writing"};
    case ToolText::Writable:
        return {"scrivibile", "writable"};
    case ToolText::ReadOnly:
        return {"sola lettura sulla centralina", "read-only on the device"};
    case ToolText::TableRows:
        return {"righe: %1", "rows: %1"};
    case ToolText::TableDiffering:
        // Through counted_tool_text, a count of 3 gives rows that differ: 3 (the first: %2), with
        // %2 still for the caller; a count of 1 picks TableDifferingOne instead.
        return {"righe diverse: %1 (le prime: %2)", "rows that differ: %1 (the first: %2)"};
    case ToolText::NoDifferences:
        return {"La centralina contiene gli stessi valori del file.",
                "The device holds the same values as the file."};
    case ToolText::PlanEmpty:
        return {"Niente da scrivere: la centralina contiene già i valori scrivibili del file.",
                "Nothing to write: the device already holds the file's writable values."};
    case ToolText::RestoreQuestion:
        // counted_tool_text fills %1 with the item count; a count of 1 takes RestoreQuestionOne,
        // which has no marker. RestoreDone below works the same way.
        return {"Scrivere sulla centralina le %1 voci elencate?", "Write the %1 listed items on the device?"};
    case ToolText::RestoreDone:
        return {"Ripristino completato: %1 voci scritte e verificate.",
                "Restore complete: %1 items written and verified."};
    case ToolText::RestoreNotVerified:
        return {"Non rilette come scritte: %1.", "Not read back as written: %1."};
    case ToolText::RestoreInterrupted:
        // %1 is the reason, and %2 and %3 are the written-and-verified and the not-written items,
        // filled in that order.
        return {"Ripristino interrotto (%1). Scritte e verificate: %2. Non scritte: %3.",
                "Restore interrupted (%1). Written and verified: %2. Not written: %3."};
    case ToolText::ItemConfig:
        // %1 is the channel and %2 the detail in parentheses; the request texts below use the same
        // two markers.
        return {"configurazione del canale %1 (%2)", "configuration of channel %1 (%2)"};
    case ToolText::ItemTable:
        return {"tabella del canale %1 (%2)", "table of channel %1 (%2)"};
    case ToolText::ItemSms:
        return {"numeri SMS e stazione", "SMS numbers and station"};
    case ToolText::RequestIdentify:
        return {"identificazione della centralina", "identification of the device"};
    case ToolText::RequestReadConfig:
        return {"lettura della configurazione del canale %1 (%2)", "configuration read of channel %1 (%2)"};
    case ToolText::RequestWriteConfig:
        return {"scrittura della configurazione del canale %1 (%2)",
                "configuration write of channel %1 (%2)"};
    case ToolText::RequestReadTable:
        return {"lettura della tabella del canale %1 (%2)", "table read of channel %1 (%2)"};
    case ToolText::RequestWriteTable:
        return {"scrittura della tabella del canale %1 (%2)", "table write of channel %1 (%2)"};
    case ToolText::RequestReadSms:
        return {"lettura dei numeri SMS e della stazione", "read of the SMS numbers and station"};
    case ToolText::RequestWriteSms:
        return {"scrittura dei numeri SMS e della stazione", "write of the SMS numbers and station"};
    case ToolText::FailureNoAnswer:
        // Each failure text opens with %1 followed by a colon; where a %2 is present, it is the
        // detail in parentheses.
        return {"%1: nessuna risposta.", "%1: no answer."};
    case ToolText::FailureUnreadable:
        return {"%1: risposta illeggibile (%2).", "%1: the reply could not be read (%2)."};
    case ToolText::FailureFailed:
        return {"%1: non riuscita (%2).", "%1: failed (%2)."};
    case ToolText::FailureDeviceLost:
        return {"%1: dispositivo perso (%2).", "%1: the device was lost (%2)."};
    case ToolText::FailureNotIdentified:
        return {"%1: la centralina non si è identificata.", "%1: the device did not identify itself."};
    case ToolText::FailureNoConfig:
        return {"%1: nessuna configurazione ricevuta.", "%1: no configuration came back."};
    case ToolText::ProfileRefused:
        // %1 is appended after a fixed sentence saying nothing was sent, and the same holds for
        // the not-saved backup text below.
        return {"Il file non è stato usato e nulla è stato inviato alla centralina. %1",
                "The file was not used and nothing was sent to the device. %1"};
    case ToolText::BackupNotSaved:
        return {"La copia non è stata salvata; un file già presente con quel nome è rimasto com'era. %1",
                "The backup was not saved; a file already there under that name was left as it was. %1"};
    case ToolText::ShapeTool:
        return {"Tabella dalla forma del serbatoio…", "Table from tank shape…"};
    case ToolText::ShapeTitle:
        return {"Tabella dalla forma del serbatoio", "Table from tank shape"};
    case ToolText::ShapeKind:
        return {"Forma", "Shape"};
    case ToolText::ShapeVertical:
        return {"cilindro verticale", "vertical cylinder"};
    case ToolText::ShapeHorizontal:
        return {"cilindro orizzontale", "horizontal cylinder"};
    case ToolText::ShapeSphere:
        return {"sfera", "sphere"};
    case ToolText::ShapeRectangular:
        return {"parallelepipedo", "rectangular box"};
    case ToolText::ShapeBottom:
        return {"Fondo", "Bottom"};
    case ToolText::ShapeHeads:
        return {"Fondi", "Heads"};
    case ToolText::HeadFlat:
        return {"piano", "flat"};
    case ToolText::HeadConical:
        return {"conico", "conical"};
    case ToolText::HeadEllipsoidal:
        return {"ellittico", "ellipsoidal"};
    case ToolText::HeadHemispherical:
        return {"emisferico", "hemispherical"};
    case ToolText::HeadTorispherical:
        return {"torosferico", "torispherical"};
    case ToolText::HeadAsme:
        // The named torispherical heads keep the standard's designation unchanged in both
        // languages.
        return {"torosferico ASME F&D", "torispherical ASME F&D"};
    case ToolText::HeadDin28011:
        return {"torosferico DIN 28011", "torispherical DIN 28011"};
    case ToolText::HeadDin28013:
        return {"torosferico DIN 28013", "torispherical DIN 28013"};
    case ToolText::DimensionDiameter:
        // Each dimension label carries its unit, millimetres, inside the label text.
        return {"Diametro (mm)", "Diameter (mm)"};
    case ToolText::DimensionWall:
        return {"Altezza del mantello (mm)", "Wall height (mm)"};
    case ToolText::DimensionHeight:
        return {"Altezza (mm)", "Height (mm)"};
    case ToolText::DimensionLength:
        return {"Lunghezza (mm)", "Length (mm)"};
    case ToolText::DimensionWidth:
        return {"Larghezza (mm)", "Width (mm)"};
    case ToolText::DimensionHeadDepth:
        return {"Profondità del fondo (mm)", "Head depth (mm)"};
    case ToolText::DimensionDish:
        return {"Raggio di bombatura (mm)", "Dish radius (mm)"};
    case ToolText::DimensionKnuckle:
        return {"Raggio del raccordo (mm)", "Knuckle radius (mm)"};
    case ToolText::RowsByTolerance:
        // The tolerance label has no marker and no unit, unlike the step label, which names
        // millimetres.
        return {"Righe entro una tolleranza di", "Rows within a tolerance of"};
    case ToolText::RowsByStep:
        return {"Una riga ogni (mm)", "A row every (mm)"};
    case ToolText::UnitLitres:
        return {"litri", "litres"};
    case ToolText::UnitDecalitres:
        return {"decalitri", "decalitres"};
    case ToolText::ShapeLevel:
        // %1 is the level, %2 the volume and %3 the unit word, such as litres.
        return {"Livello %1 mm: %2 %3", "Level %1 mm: %2 %3"};
    case ToolText::ShapeSummary:
        // Filled in marker order: rows, worst error, unit, level of that error, full volume. arg
        // replaces every occurrence of the lowest marker left, so one unit value lands in both %3
        // places.
        return {"Righe: %1. Errore massimo d'interpolazione: %2 %3 a %4 mm. Volume totale: %5 %3.",
                "Rows: %1. Worst interpolation error: %2 %3 at %4 mm. Full volume: %5 %3."};
    case ToolText::ShapeFaultDimension:
        return {"Manca una dimensione o non è maggiore di 0: %1. La tabella non è stata cambiata.",
                "A dimension is missing or not above 0: %1. The table was not changed."};
    case ToolText::ShapeFaultDish:
        return {"Il raggio di bombatura deve essere almeno metà del diametro (%1 mm). La tabella non è stata "
                "cambiata.",
                "The dish radius must be at least half the diameter (%1 mm). The table was not changed."};
    case ToolText::ShapeFaultKnuckle:
        return {"Il raggio del raccordo deve essere maggiore di 0, non oltre metà del diametro e minore del "
                "raggio di bombatura. La tabella non è stata cambiata.",
                "The knuckle radius must be above 0, at most half the diameter and below the dish radius. "
                "The table was not changed."};
    case ToolText::ShapeFaultTooShort:
        return {"Il serbatoio è alto meno di 1 mm. La tabella non è stata cambiata.",
                "The tank is under 1 mm tall. The table was not changed."};
    case ToolText::ShapeFaultTooTall:
        // %1 is the top's height in millimetres; 65000 is written into this and the following
        // limit texts, so it is never a marker.
        return {
            "La sommità del serbatoio, %1 mm, raggiunge 65000, il valore che chiude la tabella. La tabella "
            "non è stata cambiata.",
            "The tank's top, %1 mm, reaches 65000, the value that ends a table. The table was not changed."};
    case ToolText::ShapeTooLarge:
        // %1 is the full volume and %2 its unit; this text is for when decalitres would fit, and
        // ShapeTooLargeAny is for when no unit would.
        return {"Il volume totale, %1 %2, supera 65000, il massimo della tabella; in decalitri ci starebbe "
                "(unità del canale). La tabella non è stata cambiata.",
                "The full volume, %1 %2, is above 65000, the most a table holds; in decalitres it would fit "
                "(the channel's unit). The table was not changed."};
    case ToolText::ShapeTooLargeAny:
        return {"Il volume totale, %1 %2, supera 65000, il massimo della tabella, in ogni unità della "
                "centralina. La tabella non è stata cambiata.",
                "The full volume, %1 %2, is above 65000, the most a table holds, in every unit of the "
                "device. The table was not changed."};
    case ToolText::ShapeStepTooSmall:
        // %1 is the chosen step and %2 the smallest step that keeps the rows within 2000.
        return {"Con una riga ogni %1 mm le righe sarebbero più di 2000; il passo più piccolo possibile è %2 "
                "mm. La tabella non è stata cambiata.",
                "A row every %1 mm gives more than 2000 rows; the smallest step that fits is %2 mm. The "
                "table was not changed."};
    case ToolText::ShapeRowLimit:
        // %1 is the best reachable tolerance and %3 the one asked for, with the unit %2 between
        // them. The arg calls still go %1, %2, %3 by number, whatever order the words take.
        return {"2000 righe restano al meglio entro %1 %2, non entro %3 %2. La tabella non è stata cambiata.",
                "2000 rows keep within %1 %2 at best, not within %3 %2. The table was not changed."};
    case ToolText::ShapeRounding:
        // Same layout as the row-limit text: %1 is the largest stray, %2 the unit used twice, and
        // %3 the tolerance.
        return {"Righe di volumi interi si scostano fino a %1 %2, più della tolleranza di %3 %2: "
                "l'arrotondamento di ogni riga arriva a mezza unità. La tabella non è stata cambiata.",
                "Rows of whole volumes stray up to %1 %2, more than the tolerance of %3 %2: each row's "
                "rounding reaches half a unit. The table was not changed."};
    case ToolText::UseInTable:
        return {"Usa nella tabella", "Use in the table"};
    case ToolText::CompareWithTable:
        return {"Confronta con la tabella", "Compare with the table"};
    case ToolText::ShapeUsed:
        // counted_tool_text fills %1 with the row count; one row switches to ShapeUsedOne.
        return {"%1 righe messe nella tabella, non ancora scritte sulla centralina.",
                "%1 rows put into the table, not yet written to the device."};
    case ToolText::CompareRow:
        // Five markers filled in number order: row, level in millimetres, the two volumes, and the
        // detail in parentheses.
        return {"Riga %1: %2 mm, %3 invece di %4 (%5)", "Row %1: %2 mm, %3 instead of %4 (%5)"};
    case ToolText::CompareSummary:
        // Eight markers; %2, the unit, appears three times, and one arg fills all of them. The arg
        // order is deviation, unit, row, error, level, tolerance, rows beyond, total rows.
        return {"Scostamento massimo: %1 %2 alla riga %3. Errore massimo d'interpolazione tra le righe: %4 "
                "%2 a %5 mm. Righe oltre la tolleranza di %6 %2: %7 di %8.",
                "Worst deviation: %1 %2 at row %3. Worst interpolation error between rows: %4 %2 at %5 mm. "
                "Rows beyond the tolerance of %6 %2: %7 of %8."};
    case ToolText::CompareEmpty:
        return {"La tabella è vuota: niente da confrontare.", "The table is empty: nothing to compare."};
    case ToolText::Close:
        return {"Chiudi", "Close"};
    case ToolText::ColumnDeviceAfter:
        return {"Sulla centralina dopo il ripristino", "On the device after the restore"};
    // The one-item forms from here on are the ones counted_tool_text swaps in when the count is 1.
    case ToolText::RestoreQuestionOne:
        return {"Scrivere sulla centralina la voce elencata?", "Write the listed item on the device?"};
    case ToolText::RestoreDoneOne:
        return {"Ripristino completato: 1 voce scritta e verificata.",
                "Restore complete: 1 item written and verified."};
    case ToolText::ShapeUsedOne:
        return {"1 riga messa nella tabella, non ancora scritta sulla centralina.",
                "1 row put into the table, not yet written to the device."};
    case ToolText::TableDifferingOne:
        // Keeps only the %2 marker of TableDiffering. With no %1 present, the caller's next arg
        // replaces %2 as the lowest marker, so the same call fills the first rows for one row or
        // many.
        return {"una riga diversa: %2", "one row differs: %2"};
    }
    // Reached only by a value no case matches, such as an integer cast to the enum; both wordings
    // are empty, so tool_text returns an empty QString.
    return {"", ""};
}

} // namespace

QString tool_text(ToolText text, int language) {
    const Pair texts = pair_of(text);
    // fromUtf8 decodes the accented letters and the ellipsis, which the literals hold as UTF-8
    // bytes; each call builds a new QString.
    return QString::fromUtf8(language == 1 ? texts.english : texts.italian);
}

// Only four ids have a one-item wording; any other id with a count of 1 takes the general path and
// gets 1 in its %1.
QString counted_tool_text(ToolText text, qsizetype count, int language) {
    // The one-item wordings hold no count, so they come back without an arg call, and any other
    // markers in them stay for the caller.
    if (count == 1) {
        switch (text) {
        case ToolText::RestoreQuestion:
            return tool_text(ToolText::RestoreQuestionOne, language);
        case ToolText::RestoreDone:
            return tool_text(ToolText::RestoreDoneOne, language);
        case ToolText::ShapeUsed:
            return tool_text(ToolText::ShapeUsedOne, language);
        case ToolText::TableDiffering:
            return tool_text(ToolText::TableDifferingOne, language);
        default:
            break;
        }
    }
    // arg fills the lowest marker present: ShapeUsed with 12 gives 12 rows put into the table, not
    // yet written to the device, and RestoreDone with 5 gives Restore complete: 5 items written
    // and verified.
    return tool_text(text, language).arg(count);
}
