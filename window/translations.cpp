/*
 * Installs or removes Qt's Italian catalogue for the whole application. The one loaded translator
 * is kept in a function-local static, so repeated calls never load it twice and never remove a
 * translator that was not installed. Loading tries each folder from qt_translation_folders in turn
 * and stops at the first one that holds qtbase_it.
 */
#include "window/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace {

constexpr int kItalian = 0;

std::unique_ptr<QTranslator>& installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

std::unique_ptr<QTranslator> load_italian() {
    auto translator = std::make_unique<QTranslator>();
    for (const QString& folder : qt_translation_folders())
        if (translator->load(QStringLiteral("qtbase_it"), folder))
            return translator;
    return nullptr;
}

} // namespace

QStringList qt_translation_folders() {
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
}

bool apply_qt_language(int language) {
    std::unique_ptr<QTranslator>& current = installed();
    if (language != kItalian) {
        if (current) {
            QCoreApplication::removeTranslator(current.get());
            current.reset();
        }
        return true;
    }
    // Italian is already installed, so nothing is loaded again.
    if (current)
        return true;
    current = load_italian();
    if (!current) {
        // Only the first failure writes the warning; later calls retry the load without a message.
        static bool told = false;
        if (!told) {
            told = true;
            std::fprintf(stderr,
                         "Qt's Italian texts (qtbase_it.qm) were not found in %s; Qt's buttons and "
                         "file dialogs stay in English.\n",
                         qt_translation_folders().join(QStringLiteral(", ")).toLocal8Bit().constData());
            std::fflush(stderr);
        }
        return false;
    }
    QCoreApplication::installTranslator(current.get());
    return true;
}
