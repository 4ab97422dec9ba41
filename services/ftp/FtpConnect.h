#pragma once
// Opening a connection from the settings of a task, as restore,
// verification and cleanup do.

#include "services/ftp/FtpUtils.h"

#include <functional>
#include <memory>

// Asks for a missing password: title, text; false when the user declines.
using TFtpPasswordPrompt = std::function<bool(const QString& title, const QString& text, QString& password)>;

// A connected client in the settings' directory (created where missing), or
// nullptr: without host or user, when a prompt was declined, or when the
// connection failed (its error text then in error). Passwords typed at a
// prompt serve this connection only. confirm answers certificates the
// checks refuse when par.CertVerify is 1. Without createDir the directory
// is only entered (a job that reads a backup makes nothing on the server).
std::unique_ptr<TExtFtp> OpenFtpConnection(const TFtpParams& par, const TFtpPasswordPrompt& prompt,
                                           const TExtFtp::TConfirmPeerCert& confirm, QString* error = nullptr,
                                           bool createDir = true);
