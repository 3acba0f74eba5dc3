#pragma once
// The page's one read at start: what it needs before it draws anything, each part taken from the
// code that owns the rule, so the page keeps no copy of a rule the server decides.
#include "common/json.h"

namespace web {

/// "/api/inicio", the page's own: {mes: the working month, aberto: whether it is open,
/// mes_aberto: the open month whose state holds the records as stored now (the working month when
/// open; else the first open month from the later of the calendar month and the month after the
/// working one; null when every month to 2199-12 is closed), rubricas: the book's catalogue as the
/// open month state lists it, rubricas_internas: the ids no cell or plan may take, situacoes: each
/// status id with its label, prazo_reabertura_dias: the days after a closing a month may be
/// reopened}. The parts are read in one read transaction: one version of the database.
Json start_view();

}  // namespace web
