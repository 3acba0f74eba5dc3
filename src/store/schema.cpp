/*
 * Brings a database file to the current schema: refuse a newer version, create the base tables and
 * default settings, then have Payroll::migrate add columns, tables and indexes and write the
 * version number. The base script must run first, because the migration alters employees and its
 * tables refer to it. The version decides the refusal, the backup and the log entry, while the
 * changes of shape are decided from the columns the tables really have.
 */
#include "store/schema.h"

#include <set>

#include "common/clock.h"
#include "common/errors.h"
#include "store/data_access.h"

namespace {

// Text of the Conflict thrown by both version checks, the one in init_schema and the one in
// migrate.
constexpr const char* NEWER_DATABASE = "Banco de uma versão mais nova. Não use este programa para rebaixar o banco.";

// IF NOT EXISTS leaves an older employees table with the columns it has, so a column added only
// here would not reach existing files; it must stand in EMPLOYEE_COLUMNS too. The upper bound on
// cents, 99999999999, is 999,999,999.99 in whole units.
constexpr const char* BASE_SCRIPT = R"sql(
CREATE TABLE IF NOT EXISTS employees(id INTEGER PRIMARY KEY AUTOINCREMENT,reg TEXT NOT NULL UNIQUE,full_name TEXT NOT NULL,short_name TEXT NOT NULL,active INTEGER NOT NULL DEFAULT 1,created_at TEXT NOT NULL,updated_at TEXT NOT NULL,sector TEXT NOT NULL DEFAULT '',job_title TEXT NOT NULL DEFAULT '',contract TEXT NOT NULL DEFAULT 'CLT',daily_cents INTEGER NOT NULL DEFAULT 0,hired_on TEXT NOT NULL DEFAULT '',terminated_on TEXT NOT NULL DEFAULT '',ferias_quitado_ate TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS entries(employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE RESTRICT,competence TEXT NOT NULL,rubric TEXT NOT NULL,cents INTEGER NOT NULL CHECK(cents>=0 AND cents<=99999999999),source TEXT NOT NULL DEFAULT 'manual',updated_at TEXT NOT NULL,PRIMARY KEY(employee_id,competence,rubric));
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY,value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS audits(id INTEGER PRIMARY KEY AUTOINCREMENT,created_at TEXT NOT NULL,action TEXT NOT NULL,detail TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS imports(id INTEGER PRIMARY KEY AUTOINCREMENT,created_at TEXT NOT NULL,competence TEXT NOT NULL,filename TEXT NOT NULL,digest TEXT NOT NULL,rows_found INTEGER NOT NULL,rows_applied INTEGER NOT NULL,sum_cents INTEGER NOT NULL,pdf_total_cents INTEGER,stored_pdf TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS idx_entries_competence ON entries(competence);
)sql";

struct AddedColumn {
  const char* name;
  const char* definition;
};

// SQLite adds a NOT NULL column to an existing table only with a default that is not null, so each
// definition carries one. Rows already stored then read that default, for example 'CLT' as
// contract.
constexpr AddedColumn EMPLOYEE_COLUMNS[] = {
    {"sector", "TEXT NOT NULL DEFAULT ''"},        {"job_title", "TEXT NOT NULL DEFAULT ''"},
    {"contract", "TEXT NOT NULL DEFAULT 'CLT'"},   {"daily_cents", "INTEGER NOT NULL DEFAULT 0"},
    {"hired_on", "TEXT NOT NULL DEFAULT ''"},      {"terminated_on", "TEXT NOT NULL DEFAULT ''"},
    {"ferias_quitado_ate", "TEXT NOT NULL DEFAULT ''"},
};

// Gives the same table definition under the name asked for, so that the rebuild in migrate gets
// the very columns of a new table. Only the first {nome}, six characters, is replaced; without
// one, replace would throw std::out_of_range.
std::string scheduled_table(std::string_view name) {
  std::string sql(payroll::SCHEDULED_V2);
  sql.replace(sql.find("{nome}"), 6, name);
  return sql;
}

// Each index comes after the table it is made on, which must exist by then. The tables written out
// here are skipped when present, so editing a column in one of them changes new files only.
std::vector<std::string> migration_statements() {
  return {
      "CREATE TABLE IF NOT EXISTS absences(id INTEGER PRIMARY KEY,employee_id INTEGER NOT NULL REFERENCES "
      "employees(id),kind TEXT NOT NULL CHECK(kind IN ('inss','vacation')),start_date TEXT NOT NULL,end_date TEXT "
      "NOT NULL DEFAULT '',note TEXT NOT NULL DEFAULT '',created_at TEXT NOT NULL)",
      "CREATE TABLE IF NOT EXISTS free_days(employee_id INTEGER NOT NULL REFERENCES employees(id),work_date TEXT NOT "
      "NULL,cents INTEGER NOT NULL CHECK(cents>0 AND cents<=99999999999),updated_at TEXT NOT NULL,PRIMARY "
      "KEY(employee_id,work_date))",
      "CREATE TABLE IF NOT EXISTS plans(id INTEGER PRIMARY KEY,employee_id INTEGER NOT NULL REFERENCES "
      "employees(id),rubric TEXT NOT NULL,kind TEXT NOT NULL CHECK(kind IN ('recurring','installment')),start_month "
      "TEXT NOT NULL,end_month TEXT NOT NULL DEFAULT '',amount_cents INTEGER NOT NULL,total_cents INTEGER NOT NULL "
      "DEFAULT 0,installments INTEGER NOT NULL DEFAULT 0,cancelled_from TEXT NOT NULL DEFAULT '',note TEXT NOT NULL "
      "DEFAULT '',created_at TEXT NOT NULL)",
      scheduled_table("scheduled_items"),
      "CREATE TABLE IF NOT EXISTS month_closures(competence TEXT PRIMARY KEY,snapshot TEXT NOT NULL,closed_at TEXT "
      "NOT NULL)",
      "CREATE INDEX IF NOT EXISTS idx_free_days_date ON free_days(work_date)",
      "CREATE INDEX IF NOT EXISTS idx_scheduled_month ON scheduled_items(competence)",
      "CREATE INDEX IF NOT EXISTS idx_absences_employee ON absences(employee_id,start_date)",
      "CREATE TABLE IF NOT EXISTS desligamentos(id INTEGER PRIMARY KEY,employee_id INTEGER NOT NULL REFERENCES "
      "employees(id),tipo TEXT NOT NULL,aviso_inicio TEXT NOT NULL DEFAULT '',aviso_fim TEXT NOT NULL DEFAULT "
      "'',data TEXT NOT NULL,motivo TEXT NOT NULL DEFAULT '',criado TEXT NOT NULL,ativo INTEGER NOT NULL DEFAULT 1)",
      "CREATE TABLE IF NOT EXISTS rescisoes(employee_id INTEGER NOT NULL REFERENCES employees(id),competence TEXT "
      "NOT NULL,verbas_cents INTEGER NOT NULL DEFAULT 0 CHECK(verbas_cents>=0 AND verbas_cents<=99999999999),"
      "fgts_cents INTEGER NOT NULL DEFAULT 0 CHECK(fgts_cents>=0 AND fgts_cents<=99999999999),nota TEXT NOT NULL "
      "DEFAULT '',updated_at TEXT NOT NULL,PRIMARY KEY(employee_id,competence))",
      "CREATE INDEX IF NOT EXISTS idx_deslig_emp ON desligamentos(employee_id,ativo)",
      "CREATE TABLE IF NOT EXISTS compras_itens(id INTEGER PRIMARY KEY,employee_id INTEGER NOT NULL REFERENCES "
      "employees(id),competence TEXT NOT NULL,rubric TEXT NOT NULL,data TEXT NOT NULL DEFAULT '',baixa TEXT NOT NULL "
      "DEFAULT '',origem TEXT NOT NULL DEFAULT '',historico TEXT NOT NULL DEFAULT '',cents INTEGER NOT "
      "NULL,nome_planilha TEXT NOT NULL DEFAULT '',arquivo TEXT NOT NULL DEFAULT '',linha INTEGER NOT NULL DEFAULT "
      "0,importado_em TEXT NOT NULL)",
      "CREATE INDEX IF NOT EXISTS idx_compras_itens ON compras_itens(competence,rubric,employee_id)",
      "CREATE TABLE IF NOT EXISTS ferias(id INTEGER PRIMARY KEY,employee_id INTEGER NOT NULL REFERENCES "
      "employees(id),inicio TEXT NOT NULL,fim TEXT NOT NULL,competencia TEXT NOT NULL,bruto_cents INTEGER NOT NULL "
      "DEFAULT 0 CHECK(bruto_cents>=0 AND bruto_cents<=99999999999),desc_cents INTEGER NOT NULL DEFAULT 0 "
      "CHECK(desc_cents>=0 AND desc_cents<=99999999999),obs TEXT NOT NULL DEFAULT '',criado TEXT NOT NULL,ativo "
      "INTEGER NOT NULL DEFAULT 1)",
      "CREATE INDEX IF NOT EXISTS idx_ferias_emp ON ferias(employee_id,ativo)",
      "CREATE TABLE IF NOT EXISTS saldos_negativos(employee_id INTEGER NOT NULL REFERENCES employees(id),origem TEXT "
      "NOT NULL,destino TEXT NOT NULL,cents INTEGER NOT NULL CHECK(cents>0),criado TEXT NOT NULL,PRIMARY "
      "KEY(employee_id,origem))",
      "CREATE TABLE IF NOT EXISTS vale_operacoes(id INTEGER PRIMARY KEY,plan_id INTEGER NOT NULL REFERENCES "
      "plans(id),tipo TEXT NOT NULL,modo TEXT NOT NULL DEFAULT '',competencia TEXT NOT NULL,valor_cents INTEGER NOT "
      "NULL DEFAULT 0,parcelas INTEGER NOT NULL DEFAULT 0,antes TEXT NOT NULL,depois TEXT NOT NULL,criado TEXT NOT "
      "NULL)",
  };
}

std::set<std::string> column_names(db::Connection& c, const std::string& table) {
  std::set<std::string> names;
  auto stmt = c.query("PRAGMA table_info(" + table + ")");  // table names here are constants
  while (stmt.executeStep()) names.insert(stmt.getColumn("name").getString());
  return names;
}

// SQLite keeps this number in the database file; a new file has 0 and so counts as older than
// SCHEMA_VERSION.
std::int64_t user_version(db::Connection& c) { return c.int_value("PRAGMA user_version").value_or(0); }

}  // namespace

// Works in two units with the backup between them. The lock is held across both, so that no writer
// taking it can change the columns after they were read. It has to be re-entrant: init_schema
// already holds it on this thread.
void Payroll::migrate() const {
  std::lock_guard<std::recursive_mutex> guard(lock);
  auto [version, employee_columns] = db(false, [](Connection& c) {
    std::int64_t v = user_version(c);
    if (v > server::SCHEMA_VERSION) throw Conflict(NEWER_DATABASE);
    return std::pair{v, column_names(c, "employees")};
  });
  // The copy is made before the migration's first change, and only when the version will rise: a
  // file at 300 is copied, one at 310 is not.
  if (version < server::SCHEMA_VERSION) backup("antes_migracao_v3_1");
  db(true, [&](Connection& c) {
    // Compares with the columns read in the first unit, since ADD COLUMN fails on a column that
    // exists. If sector is there and hired_on is not, only hired_on is added.
    for (const AddedColumn& col : EMPLOYEE_COLUMNS)
      if (!employee_columns.count(col.name))
        c.exec(std::string("ALTER TABLE employees ADD COLUMN ") + col.name + " " + col.definition);
    for (const std::string& sql : migration_statements()) c.exec(sql);
    // A missing id column marks the older shape, whatever the version says. The table is rebuilt:
    // a new one under a passing name, the rows copied, the old one dropped and its name taken
    // over.
    if (!column_names(c, "scheduled_items").count("id")) {
      c.exec(scheduled_table("scheduled_items_v31"));
      // The last selected column, competence, fills comp_original, so a row of month 2024-05 gets
      // 2024-05 in both. The new id is not in the list and is left to the table definition.
      c.exec(
          "INSERT INTO scheduled_items_v31(plan_id,competence,cents,installment_no,installment_total,state,reason,"
          "updated_at,comp_original) SELECT plan_id,competence,cents,installment_no,installment_total,state,reason,"
          "updated_at,competence FROM scheduled_items");
      // Only after the copy, as the rows exist nowhere else in this database; it also frees the
      // name for the rename.
      c.exec("DROP TABLE scheduled_items");
      c.exec("ALTER TABLE scheduled_items_v31 RENAME TO scheduled_items");
      // Dropping the old table dropped its index too, and the same statement in the list above had
      // run on that table.
      c.exec("CREATE INDEX IF NOT EXISTS idx_scheduled_month ON scheduled_items(competence)");
    }
    // Written after the changes of shape: if one of them throws, the old number stays and the next
    // run makes its backup and tries again.
    c.exec("PRAGMA user_version=" + std::to_string(server::SCHEMA_VERSION));
    // version still holds the number read at the beginning, so a run on a file already at 310 logs
    // nothing.
    if (version < server::SCHEMA_VERSION) log(c, "Atualização 2.0", "Migração aditiva; dados existentes preservados.");
  });
}

namespace server {

void init_schema(const std::filesystem::path& file, std::recursive_mutex& lock) {
  // The whole step under the write lock: no other writer sees the schema half made.
  std::lock_guard<std::recursive_mutex> guard(lock);
  // A newer database is refused before anything touches it, so the file stays as it was.
  database(file, [](db::Connection& c) {
    if (user_version(c) > SCHEMA_VERSION) throw Conflict(NEWER_DATABASE);
  });
  database(file, [](db::Connection& c) {
    c.exec(BASE_SCRIPT);
    // OR IGNORE works through the primary key on key: a value the user has already stored stays.
    c.run("INSERT OR IGNORE INTO settings(key,value) VALUES('company','')");
    c.run("INSERT OR IGNORE INTO settings(key,value) VALUES('cnpj','')");
    // The first run stores its local month, such as 2024-05; later runs leave the stored one.
    c.run("INSERT OR IGNORE INTO settings(key,value) VALUES('current_month',?)",
          {wallclock::format_local(wallclock::now(), "%Y-%m")});
  });
  // The catalogue is read only now because rubricas reads the settings table, which a new file
  // gets from the base script. That read has ended before migrate opens its own connection.
  Payroll(file, database(file, [](db::Connection& c) { return rubricas(c); }), lock).migrate();
}

void init_schema() { init_schema(DB, MUTEX); }

}  // namespace server
