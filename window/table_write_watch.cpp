/*
 * Turns a window table write that broke off after its frame had begun into a queued error dialog.
 * The progressed slot records the id of the table write under way. The finished slot compares that
 * id with the result's id and clears it. Only on failure or device loss does it post the text,
 * which names the channel and the row count.
 */
#include "window/table_write_watch.h"

#include "core/dialogs.h"
#include "core/event_hold.h"
#include "link/com_form.h"
#include "link/device_view.h"
#include "link/requests.h"

// Any language other than 1 gets the Italian text; %1 takes the channel and %2 the row count.
QString table_write_broken_text(int channel, int rows, int language) {
    if (language == 1)
        return QStringLiteral(
                   "The table write to channel %1 broke off: the device's table for that channel may "
                   "now be incomplete. The window still holds the %2 rows; writing them again "
                   "completes it.")
            .arg(channel)
            .arg(rows);
    return QStringLiteral(
               "La scrittura della tabella del canale %1 si è interrotta: la tabella di quel canale "
               "sulla centralina può ora essere incompleta. La finestra contiene ancora le %2 "
               "righe; scaricarle di nuovo la completa.")
        .arg(channel)
        .arg(rows);
}

TableWriteWatch::TableWriteWatch(Tcf& link, DeviceView& window, QObject* parent)
    : QObject(parent), m_window(window) {
    connect(&link, &Tcf::progressed, this, &TableWriteWatch::progressed);
    connect(&link, &Tcf::finished, this, &TableWriteWatch::finished);
}

void TableWriteWatch::progressed(const RequestProgress& progress) {
    if (progress.kind == DeviceRequest::WriteTable)
        m_frame_started = progress.id;
}

void TableWriteWatch::finished(const RequestResult& result) {
    if (result.request.kind != DeviceRequest::WriteTable || result.request.origin != RequestOrigin::Window)
        return;
    // A write that failed before any progress leaves no matching id, so began is false. Clearing
    // the id keeps a later write from matching this one.
    const bool began = result.id == m_frame_started;
    m_frame_started = 0;
    const bool broke_off =
        result.outcome == RequestOutcome::Failed || result.outcome == RequestOutcome::DeviceLost;
    if (!began || !broke_off)
        return;
    // Every row of the payload is a line ended by CR LF, and so is the end line.
    const int rows = int(result.request.payload.count(QStringLiteral("\r\n"))) - 1;
    const QString text = table_write_broken_text(result.request.channel, rows, m_window.language());
    // Told after the handler that ended the write, so the port's own text comes first.
    post_work(this, [text] { dialogs().error(text); });
}
