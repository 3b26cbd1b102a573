#pragma once

#include <QObject>
#include <QString>

class Tcf;
class DeviceView;
struct RequestProgress;
struct RequestResult;

// Tells the operator what a table write that broke off half-way means: after the port's own text, that the
// controller's table for that channel may now be incomplete, that the window still holds the rows, and that
// writing them again completes it. Only a write whose table frame had begun: one that failed before it left
// the controller's table as it was.
class TableWriteWatch : public QObject {
    Q_OBJECT
public:
    TableWriteWatch(Tcf& link, DeviceView& window, QObject* parent);

private:
    void progressed(const RequestProgress& progress);
    void finished(const RequestResult& result);

    DeviceView& m_window;
    quint64 m_frame_started = 0; // id of the window's table write whose frame began; 0 none
};

// The message, in the operator's language (0 Italian, 1 English).
QString table_write_broken_text(int channel, int rows, int language);
