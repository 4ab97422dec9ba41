#pragma once
// Opening a connection from the settings of a task, as restore,
// verification and cleanup do.

#include "foundation/Result.h"
#include "services/ftp/FtpUtils.h"

#include <functional>
#include <memory>

// Asks for a missing password: title, text; false when the user declines.
using TFtpPasswordPrompt = std::function<bool(const QString& title, const QString& text, QString& password)>;

// A connected client in the settings' directory (created where missing),
// or a failure: with an empty message without host or user or when a
// prompt was declined, with the client's error text when the connection
// failed. Passwords typed at a prompt serve this connection only. confirm
// answers certificates the checks refuse when par.CertVerify is 1. Without
// createDir the directory is only entered (a job that reads a backup makes
// nothing on the server).
TResult<std::unique_ptr<TExtFtp>> OpenFtpConnection(const TFtpParams& par, const TFtpPasswordPrompt& prompt,
                                                    const TExtFtp::TConfirmPeerCert& confirm, bool createDir = true);
