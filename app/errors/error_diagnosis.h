#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <vector>

#include "app/errors/error_context.h"

// The explanation that goes below an error's message, in English: what was being done, why it
// failed where the program can tell from the model and the kind of exception, and what to do.
struct Diagnosis {
  QString doing;    // the activities, outermost first; empty when none was open
  QStringList why;  // the causes found, each a sentence; empty when none is known
  QString remedy;
};

// The one place where causes are worked out: from the exception's type and the model that the
// innermost activity found (its table, radius and state), from the text typed, or, for a file
// that was not taken, from the kind of file and its error's lines.
Diagnosis Diagnose(const std::exception& error, const std::vector<ErrorActivity>& activities);

// The diagnosis as paragraphs of plain text: "While ...", "Why: ...", "What to do: ...".
QString ExplanationText(const Diagnosis& diagnosis);
