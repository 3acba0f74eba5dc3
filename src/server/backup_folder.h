#pragma once
// The user's extra backup folder: whether a proposed folder can receive the backup copies.
#include <optional>
#include <string>
#include <string_view>

namespace server {

/// The refusal of a folder that is not an absolute path of an existing folder.
inline constexpr std::string_view PASTA_NAO_ENCONTRADA =
    "Pasta não encontrada. Informe o caminho completo, por exemplo E:\\ ou C:\\Users\\Voce\\OneDrive.";
/// The refusal of a folder in which the test file cannot be written and removed.
inline constexpr std::string_view PASTA_SEM_PERMISSAO = "Sem permissão para gravar nessa pasta.";

/// Why `pasta` (trimmed, not empty) cannot be the extra backup folder, or nullopt when it can.
/// In order: it must be an absolute path, something must be there and it must be a folder
/// (PASTA_NAO_ENCONTRADA); then the file ".kavu_teste_gravacao" holding "ok" must be written in
/// it and removed again (PASTA_SEM_PERMISSAO when the system refuses either). A failure of the
/// file system while looking, other than nothing being there, is thrown.
std::optional<std::string> recusa_pasta_extra(const std::string& pasta);

}  // namespace server
