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
        return {"Voce %1 di %2", "Item %1 of %2"};
    case ToolText::ProgressRows:
        return {"%1 righe di %2", "%1 of %2 rows"};
    case ToolText::ProgressBytes:
        return {"%1 caratteri di %2", "%1 of %2 characters"};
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
        return {"righe diverse: %1 (le prime: %2)", "rows that differ: %1 (the first: %2)"};
    case ToolText::NoDifferences:
        return {"La centralina contiene gli stessi valori del file.",
                "The device holds the same values as the file."};
    case ToolText::PlanEmpty:
        return {"Niente da scrivere: la centralina contiene già i valori scrivibili del file.",
                "Nothing to write: the device already holds the file's writable values."};
    case ToolText::RestoreQuestion:
        return {"Scrivere sulla centralina le %1 voci elencate?", "Write the %1 listed items on the device?"};
    case ToolText::RestoreDone:
        return {"Ripristino completato: %1 voci scritte e verificate.",
                "Restore complete: %1 items written and verified."};
    case ToolText::RestoreNotVerified:
        return {"Non rilette come scritte: %1.", "Not read back as written: %1."};
    case ToolText::RestoreInterrupted:
        return {"Ripristino interrotto (%1). Scritte e verificate: %2. Non scritte: %3.",
                "Restore interrupted (%1). Written and verified: %2. Not written: %3."};
    case ToolText::ItemConfig:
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
        return {"Il file non è stato usato e nulla è stato inviato alla centralina. %1",
                "The file was not used and nothing was sent to the device. %1"};
    case ToolText::BackupNotSaved:
        return {"La copia non è stata salvata; un file già presente con quel nome è rimasto com'era. %1",
                "The backup was not saved; a file already there under that name was left as it was. %1"};
    }
    return {"", ""};
}

} // namespace

QString tool_text(ToolText text, int language) {
    const Pair texts = pair_of(text);
    return QString::fromUtf8(language == 1 ? texts.english : texts.italian);
}
