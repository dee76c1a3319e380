// The e-mail window.
