#pragma once
// The error types every layer raises; the HTTP layer maps them to replies in one place.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

/// Invalid input: a complete Portuguese sentence for the user (answered 400).
class ValidationError : public std::runtime_error {
 public:
  explicit ValidationError(const std::string& message) : std::runtime_error(message) {}
};

/// The request clashes with stored state (answered 409). Catch before ValidationError.
class Conflict : public ValidationError {
 public:
  using ValidationError::ValidationError;
};

/// A write refused because values it would replace changed since its caller read them (answered
/// 409 like any Conflict, with the values stored now beside the message).
class StaleValues : public Conflict {
 public:
  StaleValues(const std::string& message, std::shared_ptr<const nlohmann::ordered_json> current)
      : Conflict(message), current_(std::move(current)) {}
  const nlohmann::ordered_json& current() const { return *current_; }

 private:
  std::shared_ptr<const nlohmann::ordered_json> current_;
};

/// Wrong password or lock-out; raised by the access module only (answered 401).
class AccessDenied : public std::runtime_error {
 public:
  explicit AccessDenied(const std::string& message) : std::runtime_error(message) {}
};

/// A reading the server cannot take on now, every place for it being taken (answered 503 and the
/// connection closed, as the sender is to try again later on a fresh one).
class ReadingRefused : public std::runtime_error {
 public:
  explicit ReadingRefused(const std::string& message) : std::runtime_error(message) {}
};

/// An HTTP failure with its own status; the connection is closed after the reply.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }
  std::string message() const { return what(); }

 private:
  int status_;
};
