// A text field that edits a stored value: it follows the stored value until it gains focus, keeps
// its own text while focused, commits when it loses focus (Enter leaves it), and Escape puts the
// stored value back without committing. `normalise` shapes every keystroke's text; `commit`
// returns the text to show afterwards. Main thread only.
import { useEffect, useRef, useState } from 'preact/hooks';

export interface EditFieldOptions {
  normalise?(text: string): string;
  /** Commits the text; returns the text the field shows afterwards. */
  commit(text: string): string;
}

export interface EditFieldProps {
  value: string;
  onFocus(event: FocusEvent): void;
  onInput(event: Event): void;
  onKeyDown(event: KeyboardEvent): void;
  onBlur(event: FocusEvent): void;
}

export function useEditField(stored: string, options: EditFieldOptions): EditFieldProps & { setText(text: string): void } {
  const [text, setText] = useState(stored);
  const editing = useRef(false);
  const cancelled = useRef(false);
  const latest = useRef({ stored, options });
  latest.current = { stored, options };

  useEffect(() => {
    if (!editing.current) setText(stored);
  }, [stored]);

  return {
    value: text,
    setText,
    onFocus(event) {
      editing.current = true;
      cancelled.current = false;
      (event.currentTarget as HTMLInputElement).select();
    },
    onInput(event) {
      const input = event.currentTarget as HTMLInputElement;
      const normalise = latest.current.options.normalise;
      const shaped = normalise ? normalise(input.value) : input.value;
      if (shaped !== input.value) input.value = shaped;
      setText(shaped);
    },
    onKeyDown(event) {
      const input = event.currentTarget as HTMLInputElement;
      if (event.key === 'Enter') input.blur();
      else if (event.key === 'Escape') {
        cancelled.current = true;
        input.blur();
      }
    },
    onBlur(event) {
      editing.current = false;
      const input = event.currentTarget as HTMLInputElement;
      if (cancelled.current) {
        cancelled.current = false;
        input.value = latest.current.stored;
        setText(latest.current.stored);
        return;
      }
      const shown = latest.current.options.commit(input.value);
      input.value = shown;
      setText(shown);
    },
  };
}
