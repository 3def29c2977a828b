// The Messaging tab's three channel cards and its "saved" indicator, read when the tab first opens.
import { useCallback, useEffect, useRef, useState } from 'react';
import { load_channel_form, save_channel_form, type ChannelForm, type ChannelName } from './channel-settings';

export const SAVED_NOTICE_MS = 2000;

export type ChannelForms = { [C in ChannelName]: ChannelForm<C> };

export interface MessagingState {
  forms: ChannelForms;
  /** The card saved last, while its notice is on. */
  saved: ChannelName | null;
  set_field: (channel: ChannelName, name: string, value: unknown) => void;
  save: (channel: ChannelName) => void;
}

function load_forms(): ChannelForms {
  return { email: load_channel_form('email'), sms: load_channel_form('sms'), wa: load_channel_form('wa') };
}

export function useMessagingState(): MessagingState {
  const [forms, set_forms] = useState(load_forms);
  const [saved, set_saved] = useState<ChannelName | null>(null);
  const forms_now = useRef(forms);
  forms_now.current = forms;
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => () => clearTimeout(timer.current), []);

  const set_field = useCallback((channel: ChannelName, name: string, value: unknown) => {
    set_forms((all) => ({ ...all, [channel]: { ...all[channel], fields: { ...all[channel].fields, [name]: value } } }));
  }, []);

  const save = useCallback((channel: ChannelName) => {
    const form = save_channel_form(channel, forms_now.current[channel]);
    set_forms((all) => ({ ...all, [channel]: form }));
    set_saved(channel);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => set_saved(null), SAVED_NOTICE_MS);
  }, []);

  return { forms, saved, set_field, save };
}
