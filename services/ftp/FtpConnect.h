#pragma once
// Opening a connection from the settings of a task, as restore,
// verification and cleanup do, and where the client finds its TLS files.

#include "services/ftp/FtpUtils.h"

#include <functional>
#include <memory>

// Where the client finds its TLS files: further trusted roots and an
// optional client certificate with its key, all in the user's settings
// folder. Nothing of the kind ships with the program; without the files the
// system's roots alone are trusted and no client certificate is shown.
struct TCertInfos {
  QString CertDir;  // with "/"
  QString RootCertFile;
  QString CertFile;
  QString KeyFile;
  QString Password;  // of the key; a key with a password is not supported yet
};
TCertInfos GetFtpCertInfos();

// Asks for a missing password: title, text; false when the user declines.
using TFtpPasswordPrompt = std::function<bool(const QString& title, const QString& text, QString& password)>;

// A connected client in the settings' directory (created where missing), or
// nullptr: without host or user, when a prompt was declined, or when the
// connection failed (its error text then in error). Passwords typed at a
// prompt serve this connection only. confirm answers certificates the
// checks refuse when par.CertVerify is 1.
std::unique_ptr<TExtFtp> OpenFtpConnection(const TFtpParams& par, const TFtpPasswordPrompt& prompt,
                                           const TExtFtp::TConfirmPeerCert& confirm, QString* error = nullptr);
