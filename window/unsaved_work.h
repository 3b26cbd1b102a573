#pragma once

#include <QObject>
#include <QString>

class Tcf;
class Tdefs;
struct RequestResult;

// What the operator changed in the main window and the controller has not confirmed: the channel's
// configuration fields and lists, the SMS fields, the strapping table. Marked as the operator edits (the
// program's own setText and list changes are no edits), cleared by a confirmed write or a read shown over
// them; a write the controller did not confirm leaves them marked.
class UnsavedWork : public QObject {
    Q_OBJECT
public:
    // What is about to replace the work, for the question's wording.
    enum class Trigger { ChannelChange, LanguageSwitch, Import, PortChange, Close };

    explicit UnsavedWork(Tdefs& window);

    // Follows the results of the window's own requests on `link`.
    void watch_link(Tcf& link);

    bool fields() const { return m_fields; }
    bool sms() const { return m_sms; }
    bool table() const { return m_table; }
    bool any() const { return m_fields || m_sms || m_table; }

    void set_fields(bool unsaved);
    void set_sms(bool unsaved);
    void set_table(bool unsaved);
    void clear_all();

    // Asks before work is lost (an import loses only the table): true when there is none or the operator
    // answered Yes. While the question is open, replies wait (core/event_hold.h), so none overwrites the
    // work.
    // `language` is the one the operator reads; -1 for the window's (a language switch has already moved it).
    bool may_lose(Trigger trigger, int language = -1);
    // The empty table's write: asks whether to erase channel `channel`'s table on the controller.
    bool may_erase_table(int channel);
    // Any other question asked with replies held the same way; true for Yes.
    bool ask(const QString& question);
    // Whether one of these questions is open now.
    bool asking() const { return m_asking; }

    // What the window's title adds while work is unsaved ("" when none), in the operator's language.
    QString title_mark(int language) const;

Q_SIGNALS:
    void changed();

private:
    void watch_edits();
    void request_finished(const RequestResult& result);

    Tdefs& m_window;
    bool m_fields = false;
    bool m_sms = false;
    bool m_table = false;
    bool m_asking = false;
};

// The texts, by language (0 Italian, 1 English): the list of unsaved parts, and the questions.
QString unsaved_parts_text(bool fields, bool sms, bool table, int language);
QString unsaved_question(UnsavedWork::Trigger trigger, const QString& parts, int language);
QString empty_table_question(int channel, int language);
