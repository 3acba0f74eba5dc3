/*
 * Forwards both month validators to payroll::month, validate_month by way of domain_month.
 */
#include "server/names.h"

#include "payroll/validation.h"

namespace server {

std::string domain_month(const Json& v) { return payroll::month(v); }

std::string validate_month(const Json& v) { return domain_month(v); }

}  // namespace server
