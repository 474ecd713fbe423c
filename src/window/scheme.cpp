/*
 * Serves embedded files to WebKit and decodes the window's logo, both through a stream that
 * unpacks gzip data as it is read.
 */
#include <string>

#include "window/compat.h"
#include "window/embedded.h"
#include "window/parts.h"

namespace ferrolink::window {

namespace {

// The file's own bytes, decompressed while WebKit reads them.
GInputStream* open_embedded(const EmbeddedFile& file) {
    // The stream borrows the bytes and has no destroy function, so they must outlive it.
    GInputStream* compressed = g_memory_input_stream_new_from_data(
        file.gzip.data(), static_cast<gssize>(file.gzip.size()), nullptr);
    GZlibDecompressor* gunzip = g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP);
    GInputStream* stream = g_converter_input_stream_new(compressed, G_CONVERTER(gunzip));
    // The converter stream holds its own references to both objects. The caller owns the returned
    // stream.
    g_object_unref(gunzip);
    g_object_unref(compressed);
    return stream;
}

}  // namespace

void serve_embedded_file(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A null path is looked up as "/", because file_for_path needs text to compare.
    const EmbeddedFile* file = file_for_path(path != nullptr ? path : "/");
    if (file == nullptr) {
        GError* error =
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page is embedded");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = open_embedded(*file);
    // The length is file->size, not gzip.size(), because the stream yields decompressed bytes.
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->size));
    // A string_view need not end in a NUL, so the C calls get a std::string copy.
    const std::string content_type(file->content_type);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    compat::set_response_headers(response, content_type.c_str(),
                                 std::string(content_security_policy).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

GdkPixbuf* load_logo(int size) {
    const EmbeddedFile* logo = file_for_path("/ferrolink.svg");
    // file_for_path falls back to the index page, so the path shows whether the logo itself was
    // found.
    if (logo == nullptr || logo->path != "/ferrolink.svg") return nullptr;
    GInputStream* stream = open_embedded(*logo);
    // TRUE keeps the aspect ratio within size by size. A decoding failure gives null, and the
    // caller owns the pixbuf.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_stream_at_scale(stream, size, size, TRUE, nullptr, nullptr);
    g_object_unref(stream);
    return pixbuf;
}

}  // namespace ferrolink::window
