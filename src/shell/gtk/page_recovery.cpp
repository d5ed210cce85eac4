#include "shell/gtk/page_recovery.h"

#include <string>
#include <utility>

#include "platform/texts.h"

namespace kx::shell::gtk {

namespace {

enum Response { kReload = 1 };

}  // namespace

PageNotice::PageNotice(std::function<void()> reload) : reload_(std::move(reload)) {
  // Held until the notice goes, whoever else holds the bar.
  bar_ = GTK_WIDGET(g_object_ref_sink(gtk_info_bar_new()));
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), GTK_MESSAGE_WARNING);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar_), TRUE);
  message_ = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(message_), TRUE);
  gtk_widget_show(message_);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), message_);
  reload_button_ = gtk_info_bar_add_button(GTK_INFO_BAR(bar_), platform::text(platform::Text::ReloadPage), kReload);
  // Shown only when there is something to say; show_all on the window must
  // not reveal it.
  gtk_widget_set_no_show_all(bar_, TRUE);
  g_signal_connect(bar_, "response", G_CALLBACK(on_response), this);
}

PageNotice::~PageNotice() {
  g_signal_handlers_disconnect_by_data(bar_, this);
  g_object_unref(bar_);
}

void PageNotice::show(std::string_view text, bool offer_reload) {
  if (text.empty()) return gtk_widget_hide(bar_);
  gtk_label_set_text(GTK_LABEL(message_), std::string(text).c_str());
  // In the language of the moment: the page may have switched since the bar was made.
  gtk_button_set_label(GTK_BUTTON(reload_button_), platform::text(platform::Text::ReloadPage));
  gtk_widget_set_visible(reload_button_, offer_reload);
  gtk_widget_show(bar_);
}

void PageNotice::on_response(GtkInfoBar*, gint response, gpointer self) {
  auto& notice = *static_cast<PageNotice*>(self);
  gtk_widget_hide(notice.bar_);
  if (response == kReload) notice.reload_();
}

}  // namespace kx::shell::gtk
