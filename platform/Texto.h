#pragma once
// Text rules shared by every folder; plain functions, no widget.

#include <QString>

// Only a to z change; accented letters and ñ stay as they are.
QString MayusculasAscii(const QString& texto);

// Adds one to a text of decimal digits, carrying to the left ("199" gives "200", "99" gives "100").
QString SumaUnoADigitos(QString digitos);
