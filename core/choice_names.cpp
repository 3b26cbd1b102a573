/*
 * Returns the fixed choice lists shown in the configuration, where an entry's position is the code
 * exchanged with the controller. The unit and relay-function lists come in English or Italian, and
 * the product list is the same in both. A list's order therefore matters as much as its text, and
 * adding, removing or reordering entries changes what the codes mean.
 */
#include "core/choice_names.h"

QStringList unit_names(int language) {
    // Only 1 selects English; 0 and any other value, even an out-of-range one, fall through to the
    // Italian list.
    if (language == 1)
        return {QStringLiteral("liter"), QStringLiteral("decaliter")};
    // Two entries, matching limits::kUnitCount, in the same order as the English pair.
    return {QStringLiteral("litri"), QStringLiteral("decalitri")};
}

QStringList relay_function_names(int language) {
    if (language == 1)
        return {QStringLiteral("Not used"),     QStringLiteral("probe disconnected"),
                QStringLiteral("High"),         QStringLiteral("Low"),
                QStringLiteral("Out of range"), QStringLiteral("Probe"),
                QStringLiteral("Very High"),    QStringLiteral("Very Low"),
                QStringLiteral("Link"),         QStringLiteral("--"),
                QStringLiteral("Water")};
    // Both languages give 11 entries in the same order, matching limits::kRelayFunctionCount, so
    // an index means the same function whichever language shows it.
    return {QStringLiteral("Non Attivato"),  QStringLiteral("Sonda scollegata"),
            QStringLiteral("Alto"),          QStringLiteral("Basso"),
            QStringLiteral("Fuori scala"),   QStringLiteral("Sensore"),
            QStringLiteral("Altissimo"),     QStringLiteral("Bassissimo"),
            QStringLiteral("Comunicazione"), QStringLiteral("--"),
            QStringLiteral("Acqua")};
}

// Takes no language. Its 25 entries match limits::kProductCount, and each entry's position is its
// product code.
QStringList product_names() {
    return {
        QStringLiteral("LPG - Propane (0,510  -  0,00290)"),
        QStringLiteral("LPG - Butane (0,580  -  0,00200)"),
        QStringLiteral("Aviation Gasoline (0,695  -  0,00120)"),
        QStringLiteral("Petrol (0,740  -  0,00110)"),
        QStringLiteral("Aviation Jet A-1 (0,795  -  0,00094)"),
        QStringLiteral("Lighting Kerosene (0,790  -  0,00094)"),
        QStringLiteral("Power Kerosene (0,810  -  0,00087)"),
        QStringLiteral("Heating Oil (0,820  -  0,00087)"),
        QStringLiteral("Automotive Distillate (0,840  -  0,00084)"),
        QStringLiteral("Industrial diesel fuel (0,855  -  0,00082)"),
        QStringLiteral("Fuel Oil: High Sulphur (0,980  -  0,00070)"),
        QStringLiteral("Fuel OilL Low Sulphur (0,900  -  0,00075)"),
        QStringLiteral("Bitumen (1,020  -  0,00063)"),
        QStringLiteral("Crude Oil (Bass Strait) (0,796  -  0,00087)"),
        QStringLiteral("Benzene (0,880  -  0,00120)"),
        QStringLiteral("Toluene (0,870  -  0,00110)"),
        QStringLiteral("Xylene (0,860  -  0,00100)"),
        QStringLiteral("White Spirit (0,780  -  0,00095)"),
        QStringLiteral("Mineral Turpentine (0,820  -  0,00087)"),
        QStringLiteral("Lube Oils SAE 10 (0,880  -  0,00077)"),
        QStringLiteral("Lube Oils SAE 20  (0,890  -  0,00076)"),
        QStringLiteral("Lube Oils SAE 30  (0,890  -  0,00076)"),
        QStringLiteral("Lube Oils SAE 40  (0,900  -  0,00074)"),
        QStringLiteral("Lube Oils SAE 50  (0,900  -  0,00074)"),
        QStringLiteral("Water (1  -  0,00031)"),
    };
}
