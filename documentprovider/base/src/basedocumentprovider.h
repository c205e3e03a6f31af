#pragma once

/*!
    Error codes shared by the document providers and the office worker's client.
    The office worker sends them as the int payload of an Error message.
*/
namespace BaseDocumentProvider {
enum ErrorType {
    NoError = 0,
    EmptyUrl = 1,
    FileNotFound = 2,
    UnsupportedFileType = 3,
    CorruptedDocument = 4,
    ProviderContextError = 5,
    ProviderLoaderError = 6,
    ProviderProcessError = 7,
    PasswordProtected = 8,
    UnknownError = 99
};
} // namespace BaseDocumentProvider
